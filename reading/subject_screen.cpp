/*
 * Draws the numbered subject list and then collects the caller's choice. The two steps share the
 * input line buffer: drawing empties it, and reading leaves the accepted digits in it. The editing
 * flag decides whether a current choice is shown and whether leaving returns to the caller of the
 * read or throws to the menu.
 */
#include "reading/subject_screen.hpp"

#include "door/input.hpp"
#include "door/output.hpp"
#include "door/subjects.hpp"

namespace qlb {
namespace {

constexpr int kColumns = 3;
constexpr int kNameColumn = 18;  // a name and its padding
constexpr int kAnswerMax = 2;

// "(" label ")=" name, padded so the next column lines up.
std::string column(const Door& d, int s) {
  std::string name = shown(subject_name(d, s));
  // Pads a short name and also cuts a longer one to 18 characters, so one entry cannot push the
  // next out of line.
  name.resize(kNameColumn, ' ');
  return "(" + number_label(s) + ")=" + name;
}

void show_current_choice(Door& d) {
  const std::string& typed = d.review[kSubject];
  write_prompt(d, "  Current entry is choice (" + shown(typed) + "), ", 5);
  line_and_gap(d, shown(subject_name(d, number_value(typed))), 7);
}

}  // namespace

void show_subject_screen(Door& d) {
  write_line(d);
  // A list of fewer than one subject still gets its (empty) first row.
  for (int s = 1; s == 1 || s <= d.subject_count; s += kColumns) {
    std::string row;
    for (int c = s; c < s + kColumns; ++c) {
      // An unnamed subject leaves no gap: later names in the row move left but keep their own
      // numbers.
      if (subject_name(d, c).empty()) continue;
      if (row.empty()) row = "  ";
      row += column(d, c);
    }
    prompt_line(d, row, kDefaultColour);
  }
  write_line(d);
  if (d.entry.editing) show_current_choice(d);
  d.io.line_buffer.clear();
  write_prompt(d,
               "  Enter number of book's subject (1 to" + spaced_number(d.subject_count) +
                   ") and press (ENTER) or (E)xit ",
               2);
}

std::optional<int> read_subject_number(Door& d) {
  reset_input(d);
  for (;;) {
    poll_line(d);
    const std::string& key = d.io.key;
    std::string& line = d.io.line_buffer;
    if (is_enter(key) && !line.empty()) {
      const long v = number_value(line);
      if (v >= 1 && v <= d.subject_count) return static_cast<int>(v);
      // Zero or a number above subject_count is wiped, and the loop waits for a new one.
      erase_input(d);
    } else if (is_enter(key)) {
      sound_bell(d);
    } else if (key_is(key, 'E')) {
      if (d.entry.editing) return std::nullopt;
      throw GoToMenu{};
    } else if (line.size() > kAnswerMax) {
      line.resize(kAnswerMax);
      erase_last_char(d);
    }
    check_idle(d);
  }
}

}  // namespace qlb
