#include "help/help_screens.hpp"

#include <string>

#include "door/output.hpp"
#include "help/help_menu.hpp"

namespace qlb {
namespace {

void write_title(Door& d, const HelpScreen& screen) {
  d.io.door_clear_screen();
  // The title's own blanks place it; the run-time does not centre it.
  const std::string title = std::string(screen.title_indent, ' ') + screen.title;
  if (screen.title_gap) {
    prompt_line_and_gap(d, title, kDefaultColour);
  } else {
    prompt_line(d, title, kDefaultColour);
  }
}

void write_page(Door& d, const HelpPage& page) {
  for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
    if (k > 0) write_line(d);
    for (const HelpLine& line : page.paragraphs[k]->lines) write_help_line(d, line);
  }
}

}  // namespace

void write_help_line(Door& d, const HelpLine& line) { write_pieces(d, line.pieces); }

Step show_help_screen(Door& d, const HelpScreen& screen) {
  write_title(d, screen);
  for (std::size_t i = 0; i < screen.pages.size(); ++i) {
    const HelpPage& page = screen.pages[i];
    if (i > 0) {
      // Every page ends with one empty line, then the page-end question.
      write_line(d);
      d.io.door_more();
      if (d.io.line_buffer == "E") return help_menu;
      if (page.top_gap) {
        new_screen(d);
      } else {
        d.io.door_clear_screen();
      }
    }
    write_page(d, page);
  }
  line_and_pause(d);
  return help_menu;
}

}  // namespace qlb
