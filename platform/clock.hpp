// Time for the programs' own waits (not the door's clock, which tests fake).
#pragma once

#include <cmath>
#include <ctime>

namespace qlb {

// Seconds of a clock that never goes back (nor jumps with the wall clock).
// Every wait of the programs ends at a deadline on this clock: a reading of
// it, or kNoDeadline. A wait is over once the clock is past its deadline.
double monotonic_seconds();
constexpr double kNoDeadline = HUGE_VAL;
// Sleeps `ms` milliseconds; a signal does not cut it short.
void sleep_ms(int ms);
// `when` in the local time zone (all fields 0 when it cannot be shown).
std::tm local_time(std::time_t when);

}  // namespace qlb
