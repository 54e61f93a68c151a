#include "platform/line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/hangup.hpp"
#include "platform/key_path.hpp"
#include "platform/posix/timed_read.hpp"

namespace qlb {

namespace {
constexpr short kHangupEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
constexpr int kFlagsUnknown = -2;

int fd_of(std::int64_t handle) { return static_cast<int>(handle); }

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

Line::Line(std::int64_t in, std::int64_t out) : in_(in), out_(out) {
  struct stat st;
  if (::fstat(fd_of(out_), &st) != 0) return;
  out_is_socket_ = S_ISSOCK(st.st_mode);
  if (!out_is_socket_) own_out_ = open_own_writer(fd_of(out_), st);
}

Line Line::socket(std::int64_t handle) { return Line(handle, handle); }

Line Line::standard() { return Line(STDIN_FILENO, STDOUT_FILENO); }

bool Line::handle_is_open(std::int64_t handle) {
  return handle >= 0 && handle <= 0x7fffffff && ::fcntl(fd_of(handle), F_GETFD) != -1;
}

Line::~Line() {
  if (own_out_ >= 0) ::close(fd_of(own_out_));
}

Line::Line(Line&& other) noexcept
    : in_(other.in_),
      out_(other.out_),
      out_is_socket_(other.out_is_socket_),
      out_flags_(other.out_flags_),
      own_out_(other.own_out_),
      ahead_from_(other.ahead_from_),
      ahead_to_(other.ahead_to_),
      input_gone_(other.input_gone_),
      blocking_reads_(other.blocking_reads_) {
  std::memcpy(read_ahead_, other.read_ahead_, sizeof read_ahead_);
  other.own_out_ = -1;
}

QLB_KEY_PATH LineReady Line::wait(bool input, bool output, int timeout_ms) {
  LineReady ready;
  if (input && (ahead_from_ < ahead_to_ || input_gone_)) {
    ready.input = true;
    return ready;
  }
  // Waiting for input alone: the wait is the read itself, as in a plain
  // relay. A description the BBS made non-blocking, a terminal that returns
  // at once with nothing (VMIN 0) or an end of input go by poll instead;
  // an end of input is then seen there as it always was.
  if (input && !output && timeout_ms != 0 && blocking_reads_ && hangup_wake_fd() >= 0) {
    const long n = timed_read(fd_of(in_), read_ahead_, sizeof read_ahead_, timeout_ms);
    if (n > 0) {
      ahead_from_ = 0;
      ahead_to_ = static_cast<std::size_t>(n);
      ready.input = true;
      return ready;
    }
    if (n == kReadCutShort) return ready;
    if (n == 0 || errno == EAGAIN) {
      blocking_reads_ = false;
    } else {
      input_gone_ = true;  // EIO, ECONNRESET, ...
      ready.input = true;
      return ready;
    }
  }
  // Without `input` only hang-up events are asked for: waiting input must
  // not wake a sleep. The hang-up signals' wake-up is polled too, so a
  // signal that came before the poll began still ends it; the caller sees
  // the signal itself through hangup_signal().
  pollfd p[3] = {{fd_of(in_), static_cast<short>(input ? POLLIN | POLLRDHUP : POLLRDHUP), 0},
                 {hangup_wake_fd(), POLLIN, 0},
                 {fd_of(out_), POLLOUT, 0}};
  const nfds_t count = output ? 3 : 2;
  const int r = ::poll(p, count, timeout_ms < 0 ? -1 : timeout_ms);
  if (r < 0) {
    ready.hangup = errno != EINTR;
    return ready;
  }
  if (r == 0) return ready;
  ready.input = input && (p[0].revents & POLLIN) != 0;
  ready.output = output && (p[2].revents & POLLOUT) != 0;
  ready.hangup = (p[0].revents & kHangupEvents) || (output && (p[2].revents & kHangupEvents));
  return ready;
}

QLB_KEY_PATH long Line::read(char* buf, std::size_t len) {
  if (ahead_from_ < ahead_to_) {
    const std::size_t n = std::min(len, ahead_to_ - ahead_from_);
    std::memcpy(buf, read_ahead_ + ahead_from_, n);
    ahead_from_ += n;
    return static_cast<long>(n);
  }
  if (input_gone_) return -1;
  const ssize_t n = ::read(fd_of(in_), buf, len);
  if (n > 0) return static_cast<long>(n);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return -1;  // 0: end of file; EIO, ECONNRESET, ...: the line is gone
}

QLB_KEY_PATH long Line::write(const char* data, std::size_t len) {
  ssize_t n;
  const int fd = fd_of(out_);
  if (out_is_socket_) {
    n = ::send(fd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL);
  } else if (own_out_ >= 0) {
    n = ::write(fd_of(own_out_), data, len);
  } else {
    // The description may be the BBS's too: its file status flags are left
    // alone but for O_NONBLOCK during this one call. They are read once; a
    // write costs two fcntl calls, not three.
    if (out_flags_ == kFlagsUnknown) out_flags_ = ::fcntl(fd, F_GETFL);
    const int flags = out_flags_;
    const bool set = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (set) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    n = ::write(fd, data, len);
    const int err = errno;
    if (set) ::fcntl(fd, F_SETFL, flags);
    errno = err;
  }
  if (n > 0) return static_cast<long>(n);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  if (n == 0) return 0;
  return -1;  // EPIPE, ECONNRESET, EIO: the caller has gone
}

bool Line::output_is_error_output() {
  struct stat o {}, e {};
  return ::fstat(STDOUT_FILENO, &o) == 0 && ::fstat(STDERR_FILENO, &e) == 0 &&
         o.st_dev == e.st_dev && o.st_ino == e.st_ino;
}

void write_error_output_now(const std::string& text) {
  pollfd p{STDERR_FILENO, POLLOUT, 0};
  if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
  ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

bool error_output_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace qlb
