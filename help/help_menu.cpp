#include "help/help_menu.hpp"

#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "help/help_screens.hpp"

namespace qlb {
namespace {

// The menu rows, one per key from 1; all 34 characters so that, each centred
// on its own, they start in the same column.
struct MenuRow {
  const char* text;
  Step::Fn action;
};

const MenuRow kRows[] = {
    {"(1) Help on (Read A Review)       ", help_screen<1>},
    {"(2) Help on (Read Subject Reviews)", help_screen<2>},
    {"(3) Help on (Enter A Review)      ", help_screen<3>},
    {"(4) Help on (Delete A Review)     ", help_screen<4>},
    {"(5) Return to The Main Menu       ", back_to_menu},
};
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);

void draw_menu(Door& d) {
  new_screen(d);
  write_line(d);
  centred_prompt_line_and_gap(d, "( Quilbury, Help Menu )", kDefaultColour);
  write_line(d);
  for (int i = 0; i < kRowCount; ++i) {
    if (i + 1 < kRowCount) {
      centred_prompt_line_and_gap(d, kRows[i].text, kDefaultColour);
    } else {
      centred_prompt_line(d, kRows[i].text, kDefaultColour);
    }
  }
  line_and_gap(d);
  centred_prompt_line(d, "Press Choice (1 to 5)", 7);
}

}  // namespace

Step help_menu(Door& d) {
  draw_menu(d);
  reset_input(d);
  for (;;) {
    // Any other key, "E" included, is ignored without a word.
    if (poll_key(d)) {
      const int choice = key_value(d.io.key);
      if (choice >= 1 && choice <= kRowCount) return kRows[choice - 1].action;
    }
    check_idle(d);
  }
}

}  // namespace qlb
