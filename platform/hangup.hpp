// Signals that end a call: SIGHUP (carrier dropped), SIGTERM (the BBS ends
// the door), SIGINT. Their handlers only set a flag and make wake_fd()
// readable, and they interrupt a blocked poll/read/write (no SA_RESTART).
// A wait that polls wake_fd() as well ends even for a signal that came just
// before it began, so a door that sleeps long never sleeps through one.
// SIGPIPE is ignored: a write to a closed line fails with EPIPE instead.
// On Windows the console's events (Ctrl-C, the console closing, log-off,
// shutdown) stand for the signals and set the same flag.
#pragma once

namespace qlb {

void install_hangup_signals();
// The signal number received, 0 when none.
int hangup_signal();
// Readable once a hang-up signal has come (until clear_hangup_signal);
// -1 before install_hangup_signals, and always on Windows, whose waits
// watch an event of their own instead.
int hangup_wake_fd();
// Forgets a received signal (for tests).
void clear_hangup_signal();

}  // namespace qlb
