/*
 * Shows the main menu and turns a key into the next step. main_menu clears the state of the last
 * operation, draws the screen and polls until operation_for finds a function for the digit, which
 * it returns for run_door to call. Operations come back the same way, by returning main_menu or
 * back_to_menu, so calls do not nest.
 */
#include "door/main_menu.hpp"

#include <cstdlib>

#include "door/errors.hpp"
#include "door/exit.hpp"
#include "door/input.hpp"
#include "door/output.hpp"

namespace qlb {
namespace {

// Choice 7 is not listed here because its text ends in the BBS name, which draw_menu writes in
// another colour.
const char* const kItems[] = {"(1) Read A Review",  "(2) Read Subject Reviews",
                              "(3) Enter A Review", "(4) Delete A Review",
                              "(5) The Help Menu",  "(6) Turn Color ON/OFF"};

void draw_menu(Door& d) {
  const std::string bbs = shown(d.io.bbs_name);
  const int length = static_cast<int>(bbs.size());
  write(d, std::string(banner_indent(length), ' '));
  write(d, bbs, 7);
  line_and_gap(d, " presents", 2);
  centred_prompt_line_and_gap(d, "Quilbury", 6);

  const std::string indent(item_indent(length), ' ');
  for (const char* item : kItems) prompt_line(d, indent + item);
  write_prompt(d, indent + "(7) Return to ");
  line_and_gap(d, bbs, 7);

  centred_prompt_line(d, "Press Choice  (1 to 7) ", 7);
  write_line(d);
  write_line(d);
  d.io.centre_flag = 1;
  write_prompt(d, "(" + shown(d.io.caller_first_name) + ", you have " +
                      std::to_string(std::abs(d.io.minutes_left)) + " minutes remaining)");
}

// The operation for a choice, or nothing when it is not available.
Step::Fn operation_for(Door& d, int choice) {
  const MenuOperations& ops = d.operations;
  switch (choice) {
    case 1:
      return ops.read_a_review;
    case 2:
      return ops.read_subject_reviews;
    case 3:
      return ops.enter_review;
    case 4:
      return ops.delete_review;
    case 5:
      return ops.help_menu;
    case 6:
      // The lambda captures nothing, so it can serve as a plain function pointer. It returns
      // main_menu, which redraws the screen with the new setting.
      return [](Door& door) -> Step {
        door.io.colour_on = door.io.colour_on == 1 ? 0 : 1;
        return main_menu;
      };
    case 7:
      return exit_question;
    default:
      return nullptr;
  }
}

}  // namespace

// The 9 is the length of " presents": an 11-character name makes 20 characters and gets 30 blanks.
int banner_indent(int bbs_name_length) { return centre_indent(bbs_name_length + 9); }

// The widest fixed item has 24 characters and is centred by 28 blanks, so a shorter last line does
// not push the items further right. A 30-character name gives 44 characters and 18 blanks.
int item_indent(int bbs_name_length) {
  const int length = bbs_name_length + 14;  // 14: "(7) Return to "
  return length < 24 ? 28 : centre_indent(length);
}

void refresh_record_count(Door& d) {
  guarded(d, [&] { d.files.refresh_record_count(); });
}

Step main_menu(Door& d) {
  new_screen(d);
  d.entry = EntryState{};
  d.search = SearchState{};
  draw_menu(d);
  reset_input(d);
  for (;;) {
    if (poll_key(d)) {
      const int choice = key_value(d.io.key);
      if (Step::Fn op = operation_for(d, choice)) {
        // Choices 1 to 4 work on the reviews. The count is read after the key, so reviews added
        // while the menu was waiting are included.
        if (choice >= 1 && choice <= 4) refresh_record_count(d);
        return op;
      }
    }
    check_idle(d);
  }
}

Step back_to_menu(Door&) { return main_menu; }

Step notice_then_menu(Door& d, const std::string& text) {
  write_line(d);
  centred_prompt_line_and_gap(d, text, 7);
  sound_bell(d);
  // Restarts the idle time, so the pause does not inherit silence from before the notice.
  reset_input(d);
  d.io.door_pause();
  return main_menu;
}

Step show_no_entries(Door& d) { return notice_then_menu(d, "There are no Quilbury entries"); }

}  // namespace qlb
