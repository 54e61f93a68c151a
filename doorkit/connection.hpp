// The line to the caller: an input and an output descriptor (stdin/stdout,
// or both the inherited socket).
//
// Output never blocks the door: it is queued and sent as the caller takes
// it, while the door waits for input or sleeps. A caller who stops reading
// therefore cannot hold the door (or a lock it might hold) in write(2); the
// run-time notices from stalled_seconds() and lets the caller go. The
// descriptors may be shared with the BBS, so their file status flags are
// left alone: a socket is written with MSG_DONTWAIT, anything else with
// O_NONBLOCK set for the one write(2) call and restored at once.
//
// Reads and waits throw CarrierLost when the caller has gone: a hang-up
// signal (see hangup_signals.hpp), end of file, EIO, POLLHUP/POLLERR, a peer
// shutdown, EPIPE or ECONNRESET. After the first loss every wait throws at
// once, so nothing can loop on a dead line.
#pragma once

#include <string>

namespace qlb {

class Connection {
 public:
  // More queued output than this means the caller has long stopped reading:
  // the caller is taken as gone and the output dropped.
  static constexpr size_t kMaxQueued = 256 * 1024;

  // A `timeout_ms` below 0 waits without a time limit.
  static constexpr int kNoTimeout = -1;

  Connection(int in_fd, int out_fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Waits at most `timeout_ms` for input and returns the bytes that came,
  // "" when none did (or a signal cut the wait short). Queued output is sent
  // meanwhile as the line takes it.
  std::string read_input(int timeout_ms);
  // Sleeps at most `timeout_ms` without taking input, noticing hang-up and
  // sending queued output.
  void watch(int timeout_ms);
  // Queues `bytes` and sends what the line takes now; never waits and never
  // throws: a lost line (or too much queued) marks the connection lost and
  // drops the output, and the next wait throws.
  void send(const std::string& bytes);
  // Best effort before the door ends: waits at most `timeout_ms` for the
  // queue to empty.
  void drain(int timeout_ms);

  size_t queued() const { return out_.size() - sent_; }
  // Seconds the queued output has waited without the caller taking a byte;
  // 0 when nothing is queued.
  double stalled_seconds() const;
  // True when writes go through a non-blocking description of the door's
  // own (no flag of the shared one is touched).
  bool has_own_writer() const { return own_writer_ >= 0; }

  bool lost() const { return lost_; }
  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }

 private:
  [[noreturn]] void lose();
  void mark_lost();
  void check_signal();
  // Sends queued bytes until the line would block; false when it is lost.
  bool pump();
  long write_now(const char* data, size_t len);
  // poll(2) on the input (for `in_events`), the output while output is
  // queued, and the hang-up signals' wake-up; `in`/`out` get the revents.
  int wait(short in_events, int timeout_ms, short& in, short& out);

  int in_fd_, out_fd_;
  bool out_is_socket_ = false;
  int own_writer_ = -1;  // out_fd_ opened again, O_NONBLOCK
  static constexpr int kFlagsUnknown = -2;
  int out_flags_ = kFlagsUnknown;  // the output description's own flags
  bool lost_ = false;
  std::string out_;   // queued output; the first sent_ bytes are gone already
  size_t sent_ = 0;
  double progress_at_ = 0;  // when the caller last took output (or it was queued)
};

}  // namespace qlb
