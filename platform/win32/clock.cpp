/*
 * Monotonic seconds from the performance counter, a millisecond sleep, and conversion to local
 * time.
 */
#include "platform/clock.hpp"

#include <windows.h>

namespace qlb {

double monotonic_seconds() {
  // Asked for once, on the first call: the counter's rate is fixed while the system runs.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void sleep_ms(int ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

std::tm local_time(std::time_t when) {
  std::tm t{};
  if (localtime_s(&t, &when) != 0) t = std::tm{};
  return t;
}

}  // namespace qlb
