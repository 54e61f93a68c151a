#include "entry/entry_prompts.hpp"

#include <optional>
#include <string>

#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "door/subjects.hpp"
#include "entry/edit_screen.hpp"
#include "entry/entry_field.hpp"
#include "entry/text_entry.hpp"
#include "library/layout.hpp"
#include "reading/subject_screen.hpp"

namespace qlb {
namespace {

constexpr char kScreenName[] = "Enter A Review";
constexpr std::size_t kDateLength = 10;

// Where an answered prompt goes: the next field, or back to the edit screen.
Step after(Door& d, Step::Fn next) { return d.entry.editing ? Step(edit_screen) : Step(next); }

// A line prompt's ruler: its hyphens stand over the columns the typed text
// will take, which starts after the three blanks written next.
void ruler_and_indent(Door& d, int width) {
  write_line(d, "  (" + std::string(width, '-') + ")", 6);
  write(d, "   ", 7);
}

// Title, author(s) and publisher share one shape.
Step line_prompt(Door& d, const char* question, int k, Step::Fn next) {
  const int width = kEntryWidth[k];
  show_title(d, kScreenName, true);
  prompt_line_and_gap(d, question);
  if (d.entry.editing) {
    current_entry_label(d);
    write_line(d);
    write_line(d, "   " + shown(d.review[k]), 7);
  }
  ruler_and_indent(d, width);
  reset_input(d);
  if (!read_entry_field(d, k, width)) return back_to_menu;
  return after(d, next);
}

}  // namespace

Step copyright_date_prompt(Door& d) {
  show_title(d, kScreenName, true);
  prompt_line_and_gap(d, "   Type in the copyright date and press (ENTER), leave blank to exit");
  if (d.entry.editing) {
    write(d, "    ");
    write(d, shown(d.review[kCopyrightDate]), 7);
    write_line(d, " is the current entry", 5);
  }
  write_line(d, "   (MM-DD-YYYY)", 6);
  write(d, "    ", 7);  // the date is typed under the "MM" of the hint
  reset_input(d);
  if (!read_entry_field(d, kCopyrightDate, kEntryWidth[kCopyrightDate])) return back_to_menu;
  const std::string& date = d.review[kCopyrightDate];
  if (!date.empty() && date.size() < kDateLength) {
    sound_bell(d);
    return copyright_date_prompt;
  }
  return after(d, title_prompt);
}

Step title_prompt(Door& d) {
  // A blank answer leaves here too, although the prompt does not say so.
  return line_prompt(d, "   Type in the book's complete name and press (ENTER)", kTitle,
                     subject_prompt);
}

Step subject_prompt(Door& d) {
  show_title(d, kScreenName);
  show_subject_screen(d);
  reset_input(d);
  const std::optional<int> subject = read_subject_number(d);  // (E)xit: GoToMenu in 1st pass
  if (!subject) return edit_screen;
  // Stored as typed ("07" and "7" differ), never with a control byte.
  std::string typed = d.io.line_buffer;
  drop_control_bytes(typed);
  d.review[kSubject] = typed.substr(0, kEntryWidth[kSubject]);
  return after(d, type_prompt);
}

Step type_prompt(Door& d) {
  show_title(d, kScreenName, true);
  write_prompt(d, "   Is this book (1)=Fiction  (2)=");
  write(d, "Non-Fiction  ");
  prompt_line_and_gap(d, "(3)=Not Applicable");
  if (d.entry.editing) {
    current_entry_label(d);
    line_and_gap(d, type_name(number_value(d.review[kBookType])), 7);
  }
  prompt_line_and_gap(d, "   Press Choice (1 to 3) or (E)xit");
  reset_input(d);
  for (;;) {
    if (poll_key(d)) {
      if (key_is(d.io.key, 'E')) return d.entry.editing ? Step(edit_screen) : Step(main_menu);
      const int value = key_value(d.io.key);
      if (value >= 1 && value <= kTypeCount) {
        d.review[kBookType] = d.io.key;
        return after(d, authors_prompt);
      }
    }
    check_idle(d);
  }
}

Step authors_prompt(Door& d) {
  return line_prompt(d,
                     "   Type the author's complete name(s) and press (ENTER), leave blank to exit",
                     kAuthors, publisher_prompt);
}

Step publisher_prompt(Door& d) {
  return line_prompt(d,
                     "   Type the publisher's complete name and press (ENTER), leave blank to exit",
                     kPublisher, enter_text_lines);
}

Step::Fn prompt_for_entry(int k) {
  switch (k) {
    case kCopyrightDate:
      return copyright_date_prompt;
    case kTitle:
      return title_prompt;
    case kSubject:
      return subject_prompt;
    case kBookType:
      return type_prompt;
    case kAuthors:
      return authors_prompt;
    case kPublisher:
      return publisher_prompt;
    default:
      return nullptr;
  }
}

}  // namespace qlb
