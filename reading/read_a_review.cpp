#include "reading/read_a_review.hpp"

#include "door/errors.hpp"
#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "reading/review_display.hpp"
#include "reading/title_list.hpp"

namespace qlb {
namespace {

constexpr int kAnswerMax = 3;

// Read A Review from its start again, with the record count read afresh so
// reviews added by other nodes meanwhile are listed.
Step restart(Door& d) {
  refresh_record_count(d);
  return read_a_review(d);
}

void show_blank_record(Door& d, int n) {
  show_title(d, "Read A Review");
  write_line(d);
  centred_line(d, "Record" + spaced_number(n) + " is a blank record", 1);
  sound_bell(d);
  line_and_pause(d);
}

// The typed number: a record number of the library shows that review (or
// the blank-record message) and returns true, so the set is shown again;
// any other number is wiped and returns false.
bool choose_number(Door& d) {
  const long n = number_value(d.io.line_buffer);
  if (n < 1 || n > d.files.record_count()) {
    erase_input(d);
    return false;
  }
  d.review.clear();
  guarded(d, [&] { d.review = d.files.load_review(static_cast<int>(n)); });
  if (is_blank(d.review[kTitle])) {
    show_blank_record(d, static_cast<int>(n));
  } else {
    show_review(d, static_cast<int>(n), d.review);
    await_another_review(d);
  }
  return true;
}

}  // namespace

Step read_a_review(Door& d) {
  d.review.clear();
  if (d.files.record_count() < 1) {
    show_title(d, "Read A Review");
    return show_no_entries;
  }
  d.set_start = 1;
  std::vector<TitleRow> rows = build_title_set(d, d.set_start);
  show_title_set(d, rows);
  reset_input(d);
  for (;;) {
    poll_line(d);
    const std::string& key = d.io.key;
    if (is_enter(key) && !d.io.line_buffer.empty()) {
      if (choose_number(d)) {
        show_title_set(d, rows);  // the rows are not read again
        reset_input(d);
      }
    } else if (is_enter(key)) {
      sound_bell(d);
    } else if (key_is(key, 'N')) {
      if (d.set_start + kTitleSetSize - 1 >= d.files.record_count()) return restart;
      d.set_start += kTitleSetSize;
      rows = build_title_set(d, d.set_start);
      show_title_set(d, rows);
      reset_input(d);
    } else if (key_is(key, 'E')) {
      return back_to_menu;
    } else if (d.io.line_buffer.size() > kAnswerMax) {
      d.io.line_buffer.resize(kAnswerMax);
      erase_last_char(d);
    }
    check_idle(d);
  }
}

}  // namespace qlb
