// The subject selection screen shared by the subject search and Enter A
// Review: all subjects three to a row, then the number typed by the caller.
#pragma once

#include <optional>

#include "door/door.hpp"

namespace qlb {

// Writes the subject list, in editing mode (d.entry.editing) the current
// choice (entry 3 of d.review), and the prompt. Empties line_buffer.
void show_subject_screen(Door& d);
// Reads a subject number 1..subject_count and returns it, leaving the typed
// text in line_buffer. (E)xit: in editing mode returns nothing (back to the
// edit screen, entry 3 unchanged); otherwise throws GoToMenu.
std::optional<int> read_subject_number(Door& d);

}  // namespace qlb
