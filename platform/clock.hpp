// Time for the programs' own waits (not the door's clock, which tests fake).
#pragma once

namespace qlb {

// Seconds of a clock that never goes back (nor jumps with the wall clock).
double monotonic_seconds();
// Sleeps `ms` milliseconds; a signal does not cut it short.
void sleep_ms(int ms);

}  // namespace qlb
