// The body of a new review: up to 14 lines of 73 characters with automatic
// line wrap, typed or uploaded (an upload is handled key by key like typing).
#pragma once

#include "door/door.hpp"

namespace qlb {

// Fills entries 7 and 8 (reviewer, today), shows the review header and
// takes text lines 1..14 (entries 9..22). Goes to the edit screen after an
// empty line or line 14; to the main menu, with the review emptied, when
// text line 1 is empty at the end of any line.
Step enter_text_lines(Door& d);

}  // namespace qlb
