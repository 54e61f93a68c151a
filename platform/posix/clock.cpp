/*
 * Gives monotonic time as seconds in a double, sleeps a full wait despite signals, and splits a
 * time into local fields.
 */
#include "platform/clock.hpp"

#include <time.h>

#include <cerrno>

#include "platform/key_path.hpp"

namespace qlb {

QLB_KEY_PATH double monotonic_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void sleep_ms(int ms) {
  if (ms <= 0) return;
  timespec ts;
  // nanosleep rejects a tv_nsec of a second or more: 1500 ms becomes 1 s and 500000000 ns.
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // The time left shrinks with every round: this ends.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::tm local_time(std::time_t when) {
  std::tm t{};
  // A failed conversion yields an all-zero tm.
  if (localtime_r(&when, &t) == nullptr) t = std::tm{};
  return t;
}

}  // namespace qlb
