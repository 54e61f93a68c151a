// The review screen: a header block of six labelled lines and a dotted rule,
// then the fourteen text lines.
#pragma once

#include "door/door.hpp"

namespace qlb {

// Writes the header block and the rule at the cursor; the review's entries
// are shown as they are (no trimming).
void show_review_header(Door& d, int record_number, const ReviewRecord& review);
// Clears the screen and shows the whole review; trims the trailing blanks of
// entries 2, 5, 6 and 7 of `review` in place.
void show_review(Door& d, int record_number, ReviewRecord& review);

}  // namespace qlb
