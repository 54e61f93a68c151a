#include "doorkit/connection.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "door/door_service.hpp"
#include "doorkit/hangup_signals.hpp"

namespace qlb {

namespace {
constexpr size_t kReadChunk = 512;
constexpr short kHangupEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
}  // namespace

void Connection::lose() {
  lost_ = true;
  throw CarrierLost{};
}

void Connection::check_signal() {
  if (lost_ || hangup_signal() != 0) lose();
}

std::string Connection::read_input(int timeout_ms) {
  check_signal();
  pollfd p{in_fd_, POLLIN | POLLRDHUP, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) {
    if (errno != EINTR) lose();
    check_signal();
    return "";
  }
  if (r == 0) return "";
  if (p.revents & POLLIN) {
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
  if (p.revents & kHangupEvents) lose();
  return "";
}

void Connection::watch(int timeout_ms) {
  check_signal();
  // Only hang-up events: waiting input must not wake the sleep at once.
  pollfd p{in_fd_, POLLRDHUP, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r < 0 && errno != EINTR) lose();
  check_signal();
  if (r > 0 && (p.revents & kHangupEvents)) lose();
}

void Connection::write_all(const std::string& bytes) {
  check_signal();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      check_signal();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking socket with a full buffer: wait until it drains.
      pollfd p{out_fd_, POLLOUT, 0};
      if (::poll(&p, 1, 250) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) lose();
      check_signal();
      continue;
    }
    lose();  // EPIPE, ECONNRESET, EIO: the caller has gone
  }
}

}  // namespace qlb
