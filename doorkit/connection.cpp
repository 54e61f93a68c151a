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

QLB_KEY_PATH bool passed(double deadline) { return monotonic_seconds() > deadline; }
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

QLB_KEY_PATH double Connection::stalled_by(double seconds) const {
  return queued() == 0 ? kNoDeadline : progress_at_ + seconds;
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

QLB_KEY_PATH std::string Connection::read_input(double deadline) {
  for (;;) {
    check_signal();
    if (!pump()) lose();
    // While output waits for the caller, the wait watches for room too.
    if (queued() > 0) {
      const LineReady r = line_.wait(true, true, deadline);
      if (r.hangup && !r.input) lose();
      if (!r.input) {
        if (passed(deadline)) return "";
        continue;
      }
    }
    char buf[kReadChunk];
    const long n = line_.read(buf, sizeof buf, deadline);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    if (n < 0) lose();  // end of input, or an error: the line is gone
    if (passed(deadline)) {
      check_signal();
      return "";
    }
  }
}

void Connection::watch(double deadline) {
  do {
    check_signal();
    if (!pump()) lose();
    // Only a hang-up of the input: waiting input must not wake the sleep.
    if (line_.wait(false, queued() > 0, deadline).hangup) lose();
  } while (!passed(deadline));
  check_signal();
  if (!pump()) lose();
}

void Connection::drain(double deadline) {
  while (!lost_ && hangup_signal() == 0 && pump() && queued() > 0 && !passed(deadline)) {
    if (line_.wait(false, true, deadline).hangup) break;
  }
}

}  // namespace qlb
