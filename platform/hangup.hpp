// Signals that end a call: SIGHUP (carrier dropped), SIGTERM (the BBS ends
// the door), SIGINT. Their handlers only set a flag, and they interrupt a
// blocked read, poll or write (no SA_RESTART): the wait sees the flag and
// ends at once. A signal that lands in the instant between a wait's look at
// the flag and its blocking call is seen when that call's slice ends (see
// Line::read): at most kLongestSliceMs later.
// SIGPIPE is ignored: a write to a closed line fails with EPIPE instead.
// On Windows the console's events (Ctrl-C, the console closing, log-off,
// shutdown) stand for the signals, set the same flag and an event that the
// line's waits watch.
#pragma once

namespace qlb {

void install_hangup_signals();
// The signal number received, 0 when none.
int hangup_signal();
// Forgets a received signal (for tests).
void clear_hangup_signal();

}  // namespace qlb
