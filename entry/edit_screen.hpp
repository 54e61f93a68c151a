// The numbered edit screen of a new review: all 22 entries, then (Y)es to
// save, (E)xit to drop the review, or a number to change one entry (1..6
// through their prompts, 9..22 one whole text line at a time; 7 and 8 are
// fixed). Every excursion comes back here as a new step.
#pragma once

#include "door/door.hpp"

namespace qlb {

// Sets d.entry.editing, draws the screen and waits for the caller's choice.
Step edit_screen(Door& d);

// The text-line edit screen for entry j (9..22): the line is typed again
// whole, with no wrap; ENTER on an empty line keeps it.
// REQUIRES: d.entry.editing set.
void edit_text_line(Door& d, int j);

}  // namespace qlb
