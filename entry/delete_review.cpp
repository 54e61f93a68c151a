#include "entry/delete_review.hpp"

#include <string>

#include "door/errors.hpp"
#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "entry/entry_field.hpp"
#include "library/bulletin.hpp"
#include "library/file_error.hpp"
#include "library/layout.hpp"

namespace qlb {
namespace {

constexpr std::size_t kNumberDigits = 4;

// Reads the record number typed at the prompt: its value, 0 when the text
// is no number. (E)xit, at any moment, throws GoToMenu.
long read_record_number(Door& d) {
  reset_input(d);
  for (;;) {
    if (poll_line(d)) {
      std::string& typed = d.io.line_buffer;
      if (key_is(d.io.key, 'E')) throw GoToMenu{};
      if (is_enter(d.io.key)) {
        if (!typed.empty()) break;
        sound_bell(d);
      } else if (typed.size() > kNumberDigits) {
        typed.resize(kNumberDigits);
        erase_last_char(d);
      }
    }
    check_idle(d);
  }
  write_line(d);
  return number_value(d.io.line_buffer);
}

Step invalid_number(Door& d, int count) {
  write_line(d);
  write(d, " Invalid entry. ", 1);
  write(d, "Must be greater than");
  write(d, " 0 ", 7);
  write(d, "and less than");
  line_and_gap(d, spaced_number(count + 1), 7);
  sound_bell(d);
  d.io.door_pause();
  return delete_review;
}

Step blank_record(Door& d, long n) {
  write(d, " Record", 1);
  write(d, spaced_number(n), 7);
  write_line(d, " is a blank record.", 1);
  sound_bell(d);
  line_and_pause(d);
  return delete_review;
}

// The writer check: the stored reviewer and the caller's name as it would
// be stored (cut to the field's width), both without trailing blanks.
bool written_by_caller(Door& d, const ReviewRecord& review) {
  const std::string caller = reviewer_name(d).substr(0, kReviewerWidth);
  return trim_right(review[kReviewer]) == trim_right(caller);
}

Step not_the_writer(Door& d, long n, const ReviewRecord& review) {
  write_line(d);
  write(d, "Record number", 1);
  write_line(d, spaced_number(n), 7);
  write(d, "Title is ", 1);
  prompt_line(d, shown(review[kTitle]), 7);
  prompt_line(d, "Your name.( " + shown(d.io.caller_name) + " )");
  prompt_line(d, "Reviewer..( " + shown(trim_right(review[kReviewer])) + " )");
  write_line(d);
  line_and_gap(d, "Names are not the same.", 1);
  sound_bell(d);
  d.io.door_pause();
  return delete_review;
}

bool confirmed(Door& d, long n, const ReviewRecord& review) {
  d.io.prompt_flag = 1;
  write_prompt(d, " Press (Y) to confirm deletion");
  line_and_gap(d);
  write(d, " Record number", 1);
  write_line(d, spaced_number(n), 7);
  write(d, " Title is ", 1);
  line_and_gap(d, shown(review[kTitle]), 7);
  d.io.prompt_flag = 1;
  write_prompt(d, " Press (ANY OTHER KEY) to terminate");
  reset_input(d);
  for (;;) {
    if (poll_key(d)) return key_is(d.io.key, 'Y');
    check_idle(d);
  }
}

// True when record n still holds the review the caller confirmed (another
// node may have deleted it, or deleted it and stored a new one, meanwhile).
bool unchanged(Door& d, long n, const ReviewRecord& confirmed_review) {
  ReviewRecord now;
  guarded(d, [&] { now = d.files.load_review(static_cast<int>(n)); });
  return now[kTitle] == confirmed_review[kTitle] && now[kReviewer] == confirmed_review[kReviewer];
}

Step changed_meanwhile(Door& d, long n) {
  write_line(d);
  write_line(
      d, " Record" + spaced_number(n) + " has changed since it was shown and was not deleted.", 1);
  sound_bell(d);
  d.io.door_pause();
  return delete_review;
}

Step bulletin_failed(Door& d) {
  write_line(d);
  line_and_gap(d, "  There has been a program error and the record not deleted", 1);
  wait_seconds(d, 5);
  return delete_review;
}

Step deleted(Door& d, long n, const std::string& title) {
  line_and_gap(d);
  write(d, " Record number", 1);
  write_line(d, spaced_number(n), 7);
  write(d, " Title was ", 1);
  write_line(d, shown(title), 7);
  write_line(d, " has been deleted.", 1);
  line_and_pause(d);
  return delete_review;
}

// Takes the review out of the bulletin, then blanks its three records. The
// record is checked first, so the bulletin never loses the entry of a
// review that another node has replaced; the blanking checks once more
// under the library's lock.
Step delete_confirmed(Door& d, long n, const ReviewRecord& review) {
  if (!unchanged(d, n, review)) return changed_meanwhile(d, n);
  try {
    update_bulletin_on_delete(BulletinPlace{d.data_dir, d.bulletin_file_name}, static_cast<int>(n),
                              d.io.today());
  } catch (const FileError& e) {
    log_failure(d, e.number, e.place, "; the review is not deleted", e.what());
    return bulletin_failed(d);
  }
  const std::string title = review[kTitle];
  d.review.clear();
  bool blanked = false;
  guarded(d, [&] { blanked = d.files.blank_review(static_cast<int>(n), review); });
  if (!blanked) return changed_meanwhile(d, n);
  return deleted(d, n, title);
}

}  // namespace

Step delete_review(Door& d) {
  d.io.door_clear_screen();
  d.review.clear();
  centred_prompt_line_and_gap(d, "( Delete A Review )");
  refresh_record_count(d);  // reviews other nodes added since the last attempt
  const int count = d.files.record_count();
  if (count < 1) return show_no_entries;
  d.io.prompt_flag = 1;
  write_prompt(d, " Enter review number and press (ENTER), or (E)xit ");

  const long n = read_record_number(d);
  if (n < 1 || n > count) return invalid_number(d, count);
  write_line(d);
  ReviewRecord review;
  guarded(d, [&] { review = d.files.load_review(static_cast<int>(n)); });
  d.review = review;
  if (is_blank(review[kTitle])) return blank_record(d, n);
  if (!written_by_caller(d, review) && d.io.sysop_flag != 1) return not_the_writer(d, n, review);
  if (!confirmed(d, n, review)) return delete_review;
  return delete_confirmed(d, n, review);
}

}  // namespace qlb
