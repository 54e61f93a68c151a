// The line to the caller: an input and an output end (stdin/stdout, or both
// the inherited socket), as platform/line.hpp reaches them.
//
// Output never blocks the door: it is queued and sent as the caller takes
// it, while the door waits for input or sleeps. A caller who stops reading
// therefore cannot hold the door (or a lock it might hold) in write(2); the
// run-time notices from stalled_seconds() and lets the caller go. The
// line's ends may be shared with the BBS: the platform leaves their modes as
// it found them.
//
// Reads and waits throw CarrierLost when the caller has gone: a hang-up
// signal (see hangup_signals.hpp), end of file, EIO, POLLHUP/POLLERR, a peer
// shutdown, EPIPE or ECONNRESET. After the first loss every wait throws at
// once, so nothing can loop on a dead line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line.hpp"

namespace qlb {

class Connection {
 public:
  // More queued output than this means the caller has long stopped reading:
  // the caller is taken as gone and the output dropped.
  static constexpr size_t kMaxQueued = 256 * 1024;

  explicit Connection(Line line);
  // The two ends by their numbers (descriptors; on Windows handles).
  Connection(std::int64_t in, std::int64_t out);

  // Every wait ends at a deadline: a monotonic_seconds() reading (or
  // kNoDeadline), and once the clock is past it.

  // Waits until `deadline` for input and returns the bytes that came, ""
  // when none did. Queued output is sent meanwhile as the line takes it.
  std::string read_input(double deadline);
  // Sleeps until `deadline` without taking input, noticing hang-up and
  // sending queued output.
  void watch(double deadline);
  // Queues `bytes` and sends what the line takes now; never waits and never
  // throws: a lost line (or too much queued) marks the connection lost and
  // drops the output, and the next wait throws.
  void send(const std::string& bytes);
  // Best effort before the door ends: waits until `deadline` at most for
  // the queue to empty.
  void drain(double deadline);

  size_t queued() const { return out_.size() - sent_; }
  // Seconds the queued output has waited without the caller taking a byte;
  // 0 when nothing is queued.
  double stalled_seconds() const;
  // When the queued output will have waited `seconds` without the caller
  // taking a byte; kNoDeadline when nothing is queued.
  double stalled_by(double seconds) const;
  // True when writes go through a non-blocking description of the door's
  // own (no flag of the shared one is touched).
  bool has_own_writer() const { return line_.has_own_writer(); }

  bool lost() const { return lost_; }

 private:
  [[noreturn]] void lose();
  void mark_lost();
  void check_signal();
  // Sends queued bytes until the line would block; false when it is lost.
  bool pump();

  Line line_;
  bool lost_ = false;
  std::string out_;   // queued output; the first sent_ bytes are gone already
  size_t sent_ = 0;
  double progress_at_ = 0;  // when the caller last took output (or it was queued)
};

}  // namespace qlb
