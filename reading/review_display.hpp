// The review screen: a header block of six labelled lines and a dotted rule,
// then the fourteen text lines.
#pragma once

#include <string>

#include "door/door.hpp"

namespace qlb {

// Writes the header block and the rule at the cursor; the review's entries
// are shown as they are (no trimming). Subject and type names are looked up
// by the numeric values of entries 3 and 4; a value without a name shows an
// empty name. Stored text goes out through shown().
void show_review_header(Door& d, int record_number, const ReviewRecord& review);
// Clears the screen and shows the whole review; trims the trailing blanks of
// entries 2, 5, 6 and 7 of `review` in place.
void show_review(Door& d, int record_number, ReviewRecord& review);

// Entry `text` of field width `width` without its trailing blanks: a full
// width entry of blanks becomes one blank; a shorter entry is unchanged.
std::string trim_to_field(const std::string& text, int width);

// "Press (ENTER) for another review or (E)xit" and its one-key wait. Returns
// on ENTER; (E)xit throws GoToMenu; other keys are ignored.
void await_another_review(Door& d);

}  // namespace qlb
