#include "doorkit/connection.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

#include "door/door_service.hpp"
#include "doorkit/hangup_signals.hpp"

namespace qlb {

namespace {
constexpr size_t kReadChunk = 512;
constexpr short kHangupEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The deadline of a wait of `timeout_ms` (kNoTimeout: none).
double deadline_after(int timeout_ms) {
  return timeout_ms < 0 ? HUGE_VAL : now_seconds() + timeout_ms / 1000.0;
}

int ms_left(double deadline) {
  if (deadline == HUGE_VAL) return -1;
  const double ms = (deadline - now_seconds()) * 1000.0;
  return ms <= 0 ? 0 : static_cast<int>(std::min(ms, 1e9)) + 1;
}

// A description of the door's own for writing to the terminal or pipe on
// `fd`, non-blocking, so no write needs to change the shared one's flags;
// -1 when the line cannot be opened again (no /proc, a terminal the door's
// user may not open, anything but a terminal or a pipe).
int open_own_writer(int fd, const struct stat& st) {
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return -1;
  // Only a line the door was given for writing: a pipe's read end opened
  // for writing would keep that pipe from ever reaching its end.
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat again;
  if (::fstat(own, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino ||
      again.st_rdev != st.st_rdev) {
    ::close(own);
    return -1;
  }
  return own;
}
}  // namespace

Connection::Connection(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  struct stat st;
  if (::fstat(out_fd_, &st) != 0) return;
  out_is_socket_ = S_ISSOCK(st.st_mode);
  if (!out_is_socket_) own_writer_ = open_own_writer(out_fd_, st);
}

Connection::~Connection() {
  if (own_writer_ >= 0) ::close(own_writer_);
}

void Connection::mark_lost() {
  lost_ = true;
  out_.clear();
  sent_ = 0;
}

void Connection::lose() {
  mark_lost();
  throw CarrierLost{};
}

void Connection::check_signal() {
  if (lost_ || hangup_signal() != 0) lose();
}

double Connection::stalled_seconds() const {
  return queued() == 0 ? 0 : now_seconds() - progress_at_;
}

long Connection::write_now(const char* data, size_t len) {
  if (out_is_socket_) return ::send(out_fd_, data, len, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (own_writer_ >= 0) return ::write(own_writer_, data, len);
  // The description may be the BBS's too: O_NONBLOCK only for this call.
  // Its flags are read once; a write costs two fcntl calls, not three.
  if (out_flags_ == kFlagsUnknown) out_flags_ = ::fcntl(out_fd_, F_GETFL);
  const int flags = out_flags_;
  const bool set = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (set) ::fcntl(out_fd_, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = ::write(out_fd_, data, len);
  const int err = errno;
  if (set) ::fcntl(out_fd_, F_SETFL, flags);
  errno = err;
  return n;
}

bool Connection::pump() {
  while (!lost_ && queued() > 0) {
    const long n = write_now(out_.data() + sent_, queued());
    if (n > 0) {
      sent_ += static_cast<size_t>(n);
      progress_at_ = now_seconds();
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (hangup_signal() != 0) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    mark_lost();  // EPIPE, ECONNRESET, EIO: the caller has gone
    return false;
  }
  if (queued() == 0) {
    out_.clear();
    sent_ = 0;
  } else if (sent_ > out_.size() / 2) {
    out_.erase(0, sent_);
    sent_ = 0;
  }
  return !lost_;
}

void Connection::send(const std::string& bytes) {
  if (lost_ || bytes.empty()) return;
  if (queued() == 0) progress_at_ = now_seconds();
  out_ += bytes;
  if (!pump()) return;
  if (queued() > kMaxQueued) mark_lost();  // judged gone: nothing more is kept
}

int Connection::wait(short in_events, int timeout_ms, short& in, short& out) {
  pollfd p[3] = {{in_fd_, in_events, 0}, {hangup_wake_fd(), POLLIN, 0}, {out_fd_, POLLOUT, 0}};
  const nfds_t count = queued() > 0 ? 3 : 2;
  const int r = ::poll(p, count, timeout_ms);
  in = r > 0 ? p[0].revents : 0;
  out = r > 0 && count == 3 ? p[2].revents : 0;
  return r;
}

std::string Connection::read_input(int timeout_ms) {
  check_signal();
  const double deadline = deadline_after(timeout_ms);
  for (;;) {
    if (!pump()) lose();
    short in, out;
    const int r = wait(POLLIN | POLLRDHUP, ms_left(deadline), in, out);
    if (r < 0) {
      if (errno != EINTR) lose();
      check_signal();
      return "";
    }
    check_signal();
    if (r == 0) return "";
    if (in & POLLIN) {
      // Data that came before a hang-up is still read; the next read sees EOF.
      char buf[kReadChunk];
      ssize_t n = ::read(in_fd_, buf, sizeof buf);
      if (n > 0) return std::string(buf, static_cast<size_t>(n));
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        check_signal();
        return "";
      }
      lose();  // 0: end of file; EIO, ECONNRESET, ...: the line is gone
    }
    if ((in & kHangupEvents) || (out & kHangupEvents)) lose();
    // Only output moved: keep waiting for input until the deadline.
    if (ms_left(deadline) == 0) return "";
  }
}

void Connection::watch(int timeout_ms) {
  check_signal();
  const double deadline = deadline_after(timeout_ms);
  do {
    if (!pump()) lose();
    // Only hang-up events on input: waiting input must not wake the sleep.
    short in, out;
    const int r = wait(POLLRDHUP, ms_left(deadline), in, out);
    if (r < 0 && errno != EINTR) lose();
    check_signal();
    if ((in & kHangupEvents) || (out & kHangupEvents)) lose();
  } while (ms_left(deadline) != 0);
  if (!pump()) lose();
}

void Connection::drain(int timeout_ms) {
  const double deadline = now_seconds() + timeout_ms / 1000.0;
  while (!lost_ && hangup_signal() == 0 && pump() && queued() > 0) {
    const int left = ms_left(deadline);
    if (left == 0) break;
    short in, out;
    const int r = wait(0, left, in, out);
    if (r < 0 && errno != EINTR) break;
    if (out & (POLLHUP | POLLERR | POLLNVAL)) break;
  }
}

}  // namespace qlb
