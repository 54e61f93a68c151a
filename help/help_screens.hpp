// Drawing the help screens from their tables (help_texts.hpp).
#pragma once

#include "door/door.hpp"
#include "help/help_texts.hpp"

namespace qlb {

// Writes one help line: every piece but the last through door_write (or
// door_write_prompt for a prompt piece); the last piece ends the line.
void write_help_line(Door& d, const HelpLine& line);

// Shows `screen` page by page. At a page end the run-time's more-question is
// asked: "E" abandons the screen, any other answer shows the next page.
// After the last page comes an empty line and a pause. Either way the next
// step is the help menu.
Step show_help_screen(Door& d, const HelpScreen& screen);

// The step that shows screen `n` (1 to kHelpScreenCount).
template <int n>
Step help_screen(Door& d) {
  static_assert(n >= 1 && n <= kHelpScreenCount, "no such help screen");
  return show_help_screen(d, help_screens()[n - 1]);
}

}  // namespace qlb
