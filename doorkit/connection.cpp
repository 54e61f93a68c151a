#include "doorkit/connection.hpp"

#include <algorithm>
#include <cmath>

#include "door/door_service.hpp"
#include "doorkit/hangup_signals.hpp"
#include "platform/clock.hpp"
#include "platform/key_path.hpp"

namespace qlb {

namespace {
constexpr size_t kReadChunk = 512;

// The deadline of a wait of `timeout_ms` (kNoTimeout: none).
QLB_KEY_PATH double deadline_after(int timeout_ms) {
  return timeout_ms < 0 ? HUGE_VAL : monotonic_seconds() + timeout_ms / 1000.0;
}

QLB_KEY_PATH int ms_left(double deadline) {
  if (deadline == HUGE_VAL) return -1;
  const double ms = (deadline - monotonic_seconds()) * 1000.0;
  return ms <= 0 ? 0 : static_cast<int>(std::min(ms, 1e9)) + 1;
}
}  // namespace

Connection::Connection(Line line) : line_(std::move(line)) {}

Connection::Connection(std::int64_t in, std::int64_t out) : line_(in, out) {}

void Connection::mark_lost() {
  lost_ = true;
  out_.clear();
  sent_ = 0;
}

void Connection::lose() {
  mark_lost();
  throw CarrierLost{};
}

QLB_KEY_PATH void Connection::check_signal() {
  if (lost_ || hangup_signal() != 0) lose();
}

QLB_KEY_PATH double Connection::stalled_seconds() const {
  return queued() == 0 ? 0 : monotonic_seconds() - progress_at_;
}

QLB_KEY_PATH bool Connection::pump() {
  while (!lost_ && queued() > 0) {
    const long n = line_.write(out_.data() + sent_, queued());
    if (n > 0) {
      sent_ += static_cast<size_t>(n);
      progress_at_ = monotonic_seconds();
      continue;
    }
    if (n == 0) break;  // the line is full (or a signal came): later
    mark_lost();  // the caller has gone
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

QLB_KEY_PATH void Connection::send(const std::string& bytes) {
  if (lost_ || bytes.empty()) return;
  const bool was_empty = queued() == 0;
  out_ += bytes;
  if (!pump()) return;
  // A stall is timed from when output first waited. Read after the write,
  // so that an echo goes out without a look at the clock first.
  if (was_empty && queued() == bytes.size()) progress_at_ = monotonic_seconds();
  if (queued() > kMaxQueued) mark_lost();  // judged gone: nothing more is kept
}

QLB_KEY_PATH std::string Connection::read_input(int timeout_ms) {
  check_signal();
  const double deadline = deadline_after(timeout_ms);
  for (;;) {
    if (!pump()) lose();
    const LineReady r = line_.wait(true, queued() > 0, ms_left(deadline));
    check_signal();
    if (r.input) {
      // Data that came before a hang-up is still read; the next read sees EOF.
      char buf[kReadChunk];
      const long n = line_.read(buf, sizeof buf);
      if (n > 0) return std::string(buf, static_cast<size_t>(n));
      if (n == 0) {
        check_signal();
        return "";
      }
      lose();  // end of input, or an error: the line is gone
    }
    if (r.hangup) lose();
    if (!r.output) return "";  // the time passed (or a signal of no interest came)
    // Only output moved: keep waiting for input until the deadline.
    if (ms_left(deadline) == 0) return "";
  }
}

void Connection::watch(int timeout_ms) {
  check_signal();
  const double deadline = deadline_after(timeout_ms);
  do {
    if (!pump()) lose();
    // Only a hang-up of the input: waiting input must not wake the sleep.
    const LineReady r = line_.wait(false, queued() > 0, ms_left(deadline));
    check_signal();
    if (r.hangup) lose();
  } while (ms_left(deadline) != 0);
  if (!pump()) lose();
}

void Connection::drain(int timeout_ms) {
  const double deadline = monotonic_seconds() + timeout_ms / 1000.0;
  while (!lost_ && hangup_signal() == 0 && pump() && queued() > 0) {
    const int left = ms_left(deadline);
    if (left == 0) break;
    if (line_.wait(false, true, left).hangup) break;
  }
}

}  // namespace qlb
