#include "platform/line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/clock.hpp"
#include "platform/key_path.hpp"
#include "platform/terminal.hpp"

namespace qlb {

namespace {
constexpr short kHangupEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
constexpr int kFlagsUnknown = -2;

// How the input is waited for (Line::in_kind_).
enum InputKind {
  kPollFirst = 0,  // poll(2), then read: a pipe, a file, a non-blocking description
  kTerminal,       // the read times itself when the terminal is in raw mode
  kSocket,         // the read times itself with the receive timeout
};

int fd_of(std::int64_t handle) { return static_cast<int>(handle); }

// The time of one wait until `deadline`, in units of `unit` seconds, rounded
// up (a wait never ends before its deadline) and at most one slice; 0 when
// the deadline has passed.
QLB_KEY_PATH long wait_units(double deadline, double unit) {
  const double longest = Line::kLongestSliceMs / 1000.0 / unit;
  if (deadline == kNoDeadline) return static_cast<long>(longest);
  const double left = std::ceil((deadline - monotonic_seconds()) / unit);
  return left <= 0 ? 0 : static_cast<long>(std::min(left, longest));
}

InputKind input_kind(int fd) {
  // The tests run the door on a faked clock (FAKETIME) that speeds time up;
  // it scales the timeouts of poll(2) to match, but nothing can scale the
  // kernel's own timing of a read: under it, the line waits in poll.
  if (std::getenv("FAKETIME") != nullptr) return kPollFirst;
  struct stat st;
  if (::fstat(fd, &st) != 0) return kPollFirst;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return kPollFirst;
  if (S_ISSOCK(st.st_mode)) return kSocket;
  if (S_ISCHR(st.st_mode) && ::isatty(fd)) return kTerminal;
  return kPollFirst;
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

Line::Line(std::int64_t in, std::int64_t out) : in_(in), out_(out) {
  in_kind_ = input_kind(fd_of(in_));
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
  // The socket is the BBS's too: its receive timeout goes back as it was.
  if (rcv_timeout_saved_) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(saved_rcv_[0]);
    tv.tv_usec = static_cast<suseconds_t>(saved_rcv_[1]);
    ::setsockopt(fd_of(in_), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
}

Line::Line(Line&& other) noexcept
    : in_(other.in_),
      out_(other.out_),
      out_is_socket_(other.out_is_socket_),
      out_flags_(other.out_flags_),
      own_out_(other.own_out_),
      in_kind_(other.in_kind_),
      rcv_timeout_ms_(other.rcv_timeout_ms_),
      rcv_timeout_saved_(other.rcv_timeout_saved_),
      saved_rcv_{other.saved_rcv_[0], other.saved_rcv_[1]} {
  other.own_out_ = -1;
  other.rcv_timeout_saved_ = false;
}

QLB_KEY_PATH long Line::read(char* buf, std::size_t len, double deadline) {
  const int fd = fd_of(in_);
  // The read itself ends by the deadline (when it has not passed: then the
  // line is only looked at).
  bool timed = false;
  if (in_kind_ == kTerminal) {
    const long tenths = wait_units(deadline, 0.1);
    timed = tenths > 0 && RawTerminal::set_read_wait(fd, static_cast<int>(tenths));
  } else if (in_kind_ == kSocket) {
    const long ms = wait_units(deadline, 0.001);
    if (ms > 0 && ms != rcv_timeout_ms_) {
      if (!rcv_timeout_saved_) {
        timeval old{};
        socklen_t size = sizeof old;
        if (::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &old, &size) == 0) {
          saved_rcv_[0] = old.tv_sec;
          saved_rcv_[1] = old.tv_usec;
          rcv_timeout_saved_ = true;
        }
      }
      timeval tv{};
      tv.tv_sec = static_cast<time_t>(ms / 1000);
      tv.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
      if (rcv_timeout_saved_ && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0)
        rcv_timeout_ms_ = ms;
      else
        in_kind_ = kPollFirst;  // a socket that cannot time its reads
    }
    timed = ms > 0 && in_kind_ == kSocket;
  }
  if (!timed) {
    // Bytes that came before a hang-up are still read; then the end.
    // A deadline that has passed makes this a look, without a wait.
    const LineReady r = wait(true, false, deadline);
    if (!r.input) return r.hangup ? -1 : 0;
  }
  const ssize_t n = ::read(fd, buf, len);
  if (n > 0) return static_cast<long>(n);
  if (n < 0) {
    // EAGAIN: the time was up (or the description is non-blocking after
    // all); EINTR: a signal, whose flag the caller looks at.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;  // EIO, ECONNRESET, ...: the line is gone
  }
  if (in_kind_ != kTerminal || !timed) return -1;  // the end of the input
  // A raw terminal's read gives nothing both when its time is up and when
  // the terminal has hung up: the latter shows in poll.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & kHangupEvents) ? -1 : 0;
}

LineReady Line::wait(bool input, bool output, double deadline) {
  LineReady ready;
  const long ms = wait_units(deadline, 0.001);
  // Without `input` only hang-up events are asked for: waiting input must
  // not wake a sleep.
  pollfd p[2] = {{fd_of(in_), static_cast<short>(input ? POLLIN | POLLRDHUP : POLLRDHUP), 0},
                 {fd_of(out_), POLLOUT, 0}};
  const int r = ::poll(p, output ? 2 : 1, static_cast<int>(ms));
  if (r < 0) {
    ready.hangup = errno != EINTR;
    return ready;
  }
  if (r == 0) return ready;
  ready.input = input && (p[0].revents & POLLIN) != 0;
  ready.output = output && (p[1].revents & POLLOUT) != 0;
  ready.hangup = (p[0].revents & kHangupEvents) || (output && (p[1].revents & kHangupEvents));
  return ready;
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
