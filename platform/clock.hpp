// Time for the programs' own waits (not the door's clock, which tests fake).
#pragma once

#include <ctime>

namespace qlb {

// Seconds of a clock that never goes back (nor jumps with the wall clock).
double monotonic_seconds();
// Sleeps `ms` milliseconds; a signal does not cut it short.
void sleep_ms(int ms);
// `when` in the local time zone (all fields 0 when it cannot be shown).
std::tm local_time(std::time_t when);

}  // namespace qlb
