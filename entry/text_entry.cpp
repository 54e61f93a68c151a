#include "entry/text_entry.hpp"

#include <string>

#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "door/subjects.hpp"
#include "entry/edit_screen.hpp"
#include "entry/entry_field.hpp"
#include "library/layout.hpp"
#include "reading/review_display.hpp"

namespace qlb {
namespace {

constexpr std::size_t kWidth = kTextWidth;

enum class LineEnd { kEnded, kWrapped };

void show_limits_and_ruler(Door& d) {
  write_line(d,
             "   You may enter up to" + spaced_number(kTextLines) + " lines of" +
                 spaced_number(kTextWidth) + " characters.",
             2);
  write(d, "  (", 7);
  write(d, std::string(kWidth, '-'), 6);
  write_line(d, ")", 7);
}

// Moves the unfinished word of a full line (74 characters in line_buffer,
// the last not a blank) to line n + 1. Entry n + 8 keeps the text before
// the word's blank; a single 74-letter word is split after its 73rd letter.
void wrap(Door& d, int n) {
  std::string& buffer = d.io.line_buffer;
  const std::size_t blank = buffer.find_last_of(' ');
  std::size_t carried;
  if (blank != std::string::npos) {
    carried = buffer.size() - blank - 1;
    write_line(d, std::string(carried, '\b') + std::string(carried, ' '));
    d.review[n + 8] = buffer.substr(0, blank);
  } else {
    carried = 1;
    write_line(d, "\b \b");
    d.review[n + 8] = buffer.substr(0, kWidth);
  }
  const std::string word = buffer.substr(buffer.size() - carried);
  if (n + 1 > kTextLines) return;
  write(d, number_label(n + 1) + " ", 3);
  write(d, word, 7);
  reset_input(d);
  d.io.line_buffer = word;
}

// Takes keys for text line n until it ends (ENTER, or a blank in column 74)
// or wraps into line n + 1.
LineEnd type_line(Door& d, int n) {
  std::string& buffer = d.io.line_buffer;
  for (;;) {
    if (poll_line(d)) {
      if (is_enter(d.io.key)) return LineEnd::kEnded;
      drop_control_bytes(buffer);  // see read_entry_field
      if (d.io.key == "\"") {
        drop_last_char(d);
      } else if (buffer.size() > kWidth) {
        if (buffer.back() == ' ') {
          buffer.pop_back();  // a blank in column 74 ends the line like ENTER
          return LineEnd::kEnded;
        }
        if (n == kTextLines) {
          erase_last_char(d);  // the last line never wraps
          buffer.resize(kWidth);
        } else {
          wrap(d, n);
          return LineEnd::kWrapped;
        }
      }
    }
    check_idle(d);
  }
}

}  // namespace

Step enter_text_lines(Door& d) {
  d.io.door_clear_screen();
  d.review[kReviewer] = reviewer_name(d);
  d.review[kEntryDate] = d.io.today();
  show_review_header(d, d.entry.target_record, d.review);
  show_limits_and_ruler(d);

  int n = 1;
  write(d, number_label(n), 3);
  write(d, " ", 7);
  reset_input(d);
  for (;;) {
    if (type_line(d, n) == LineEnd::kWrapped) {
      ++n;  // wrap() has begun the new line with the carried word
      if (n > kTextLines) return edit_screen;
      continue;
    }
    std::string& entry = d.review[n + 8];
    entry = d.io.line_buffer.substr(0, kWidth);
    // Checked at every end of line: a text whose first line is empty is
    // abandoned, even when that line was emptied by a wrap.
    if (d.review[kFirstTextLine].empty()) {
      d.review.clear();
      return main_menu;
    }
    if (entry.empty() || n == kTextLines) return edit_screen;
    write_line(d);
    ++n;
    write(d, number_label(n), 3);
    write(d, " ", 7);
    reset_input(d);
  }
}

}  // namespace qlb
