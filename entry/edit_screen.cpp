/*
 * Shows the unsaved review in d.review as a numbered screen and turns the caller's answer into the
 * next step. Header entries are changed by returning their prompt as a step, text lines by a
 * direct call to edit_text_line; both change d.review, which is then drawn afresh. The
 * d.entry.editing flag, set here first, makes those prompts come back to this screen and keep an
 * entry when the answer is empty.
 */
#include "entry/edit_screen.hpp"

#include <string>

#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "door/subjects.hpp"
#include "entry/entry_field.hpp"
#include "entry/entry_prompts.hpp"
#include "entry/save_review.hpp"
#include "library/layout.hpp"

namespace qlb {
namespace {

// Enough for the highest entry number, 22.
constexpr std::size_t kChoiceDigits = 2;

// A label in the default colour followed by its value in colour 7.
void labelled(Door& d, const std::string& label, const std::string& value) {
  write(d, label, kDefaultColour);
  write(d, shown(value), 7);
}

void draw(Door& d) {
  const ReviewRecord& r = d.review;
  labelled(d, " Record number:", spaced_number(d.entry.target_record));
  labelled(d, ". Copyright 1:", r[kCopyrightDate]);
  write_line(d);
  labelled(d, "       Title 2:", r[kTitle]);
  write_line(d);
  // Subject and type are stored as typed digits, so they are turned into names just for display.
  labelled(d, "     Subject 3:", subject_name(d, number_value(r[kSubject])));
  labelled(d, " and is 4:", type_name(number_value(r[kBookType])));
  write_line(d);
  labelled(d, "   Author(s) 5:", r[kAuthors]);
  write_line(d);
  labelled(d, "   Publisher 6:", r[kPublisher]);
  write_line(d);
  labelled(d, " Reviewed by 7:", r[kReviewer]);
  labelled(d, ". Date 8:", r[kEntryDate]);
  write_line(d);
  write_line(d, std::string(78, '.'), kDefaultColour);
  for (int j = kFirstTextLine; j <= kEntries; ++j) {
    write(d, number_label(j) + ":", 3);
    write_line(d, shown(r[j]), 7);
  }
  write_line(d, "", kDefaultColour);
  d.io.prompt_flag = 1;
  write_prompt(d, " Is this correct? Press (Y)es, (E)xit, or enter number and press (ENTER) ", 2);
  write(d, "", 7);  // the caller's typing shows in colour 7
}

// Waits for a choice: 0 for (Y)es, -1 for (E)xit, else an entry number.
int read_choice(Door& d) {
  reset_input(d);
  for (;;) {
    if (poll_line(d)) {
      const std::string& key = d.io.key;
      std::string& typed = d.io.line_buffer;
      // Y and E act at once, without ENTER, even after digits have been typed.
      if (key_is(key, 'Y')) return 0;
      if (key_is(key, 'E')) return -1;
      if (is_enter(key)) {
        if (typed.empty()) {
          sound_bell(d);
        } else {
          const long n = number_value(typed);
          // The range keeps an entry number from being mistaken for the 0 and -1 results. With 23
          // typed, the input is erased and the wait goes on.
          if (n >= 1 && n <= kEntries) return static_cast<int>(n);
          erase_input(d);  // the prompt stays as it was
        }
      } else if (typed.size() > kChoiceDigits) {
        // A third character is taken off the screen and the buffer alike, so 123 stays 12.
        erase_last_char(d);
        typed.resize(kChoiceDigits);
      }
    }
    check_idle(d);
  }
}

}  // namespace

Step edit_screen(Door& d) {
  d.io.door_clear_screen();
  d.entry.editing = true;
  draw(d);
  const int choice = read_choice(d);
  if (choice == 0) return save_review;
  if (choice < 0) return main_menu;  // the review is dropped, nothing written
  // Choices 1 to 6 alone may go this way, as prompt_for_entry returns a null step for other
  // entries.
  if (choice < kReviewer) return prompt_for_entry(choice);
  if (choice >= kFirstTextLine) edit_text_line(d, choice);
  return edit_screen;  // 7 and 8 are fixed: the screen is drawn again
}

void edit_text_line(Door& d, int j) {
  const int line = j - 8;
  new_screen(d);
  prompt_line_and_gap(d, "  You must type the entire line and press (ENTER)");
  // The first text line has no predecessor: the entry before it is the review's date.
  if (j > kFirstTextLine) {
    write(d, "  Prior line is", 5);
    const std::string& prior = d.review[j - 1];
    if (is_blank(prior)) {
      line_and_gap(d, " blank", 1);
    } else {
      line_and_gap(d);
      line_and_gap(d, "   " + shown(prior), 7);
    }
  }
  write(d, "  This is line number", 2);
  write(d, spaced_number(line), 7);
  write(d, " of", 2);
  write(d, spaced_number(kTextLines), 7);
  if (d.review[j].empty()) {
    line_and_gap(d, ", and is a new entry", 2);
  } else {
    line_and_gap(d);
    write_line(d, "   " + shown(d.review[j]), 7);
  }
  write_line(d, "  (" + std::string(kTextWidth, '-') + ")", 6);
  write(d, "   ", 7);
  reset_input(d);
  // The result can be ignored because it is true whenever editing is set. With the flag clear, an
  // empty answer would wipe the whole review.
  read_entry_field(d, j, kTextWidth);  // editing: an empty line keeps the text
}

}  // namespace qlb
