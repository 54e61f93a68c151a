// The two ends of the door: the normal exit sequence and the exit question.
#pragma once

#include "door/door.hpp"

namespace qlb {

// Main-menu choice (7): "Are you sure you want to exit Quilbury?".
Step exit_question(Door& d);
// Closes the files, says good-bye and hands the caller back. Does not return.
Step exit_door(Door& d);
// The caller hung up: closes the files (a failing close is noted in the log,
// not thrown: nothing more is written to them), notes the end and hands the
// line back, which restores the terminal. Does not return.
Step end_on_hang_up(Door& d);
// The caller's time ran out: says so, then the exit sequence.
Step time_expired(Door& d);

}  // namespace qlb
