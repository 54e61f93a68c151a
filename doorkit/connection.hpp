// The line to the caller: an input and an output descriptor (stdin/stdout,
// or both the inherited socket).
//
// Every operation throws CarrierLost when the caller has gone: a hang-up
// signal (see hangup_signals.hpp), end of file, EIO, POLLHUP/POLLERR, a
// peer shutdown, EPIPE or ECONNRESET. After the first loss every call throws
// at once, so nothing can loop on a dead line.
#pragma once

#include <string>

namespace qlb {

class Connection {
 public:
  Connection(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

  // Waits at most `timeout_ms` for input and returns the bytes that came,
  // "" when none did (or a signal cut the wait short).
  std::string read_input(int timeout_ms);
  // Sleeps at most `timeout_ms` without taking input, noticing hang-up.
  void watch(int timeout_ms);
  // Sends every byte (waiting out a full socket buffer).
  void write_all(const std::string& bytes);

  bool lost() const { return lost_; }
  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }

 private:
  [[noreturn]] void lose();
  void check_signal();

  int in_fd_, out_fd_;
  bool lost_ = false;
};

}  // namespace qlb
