// Signals that end a call: SIGHUP (carrier dropped), SIGTERM (the BBS ends
// the door), SIGINT. Their handlers only set a flag, and they interrupt a
// blocked poll/read/write (no SA_RESTART) so the flag is seen at once.
// SIGPIPE is ignored: a write to a closed line fails with EPIPE instead.
#pragma once

namespace qlb {

void install_hangup_signals();
// The signal number received, 0 when none.
int hangup_signal();
// Forgets a received signal (for tests).
void clear_hangup_signal();

}  // namespace qlb
