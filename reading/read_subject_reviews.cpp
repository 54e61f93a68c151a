#include "reading/read_subject_reviews.hpp"

#include <string>
#include <vector>

#include "door/errors.hpp"
#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "reading/date_check.hpp"
#include "reading/review_display.hpp"
#include "reading/subject_screen.hpp"
#include "reading/subject_search.hpp"

namespace qlb {
namespace {

constexpr char kScreenName[] = "Read Subject Reviews";
constexpr int kDateMax = 10;

// The shape of a date, under the date prompt.
const std::vector<Piece> kDateHint = {
    {"  (", 7}, {"-- -- ----"}, {")", 7}, {" or "},
    {"(", 7},   {"--------"},   {")", 7}, {", separated by anything or nothing."},
};

// A new search, with the record count read afresh so reviews added by other
// nodes meanwhile are found.
Step search_again(Door& d) {
  refresh_record_count(d);
  return read_subject_reviews(d);
}

int choose_subject(Door& d) {
  show_subject_screen(d);
  const std::optional<int> subject = read_subject_number(d);
  if (!subject) throw GoToMenu{};  // only in editing mode, not used here
  return *subject;
}

int choose_type(Door& d) {
  show_title(d, kScreenName);
  write_line(d);
  write_prompt(d, "   Subject is (1)=Fiction  (2)=", kDefaultColour);
  write(d, "Non-Fiction  ", kDefaultColour);
  prompt_line_and_gap(d, "(3)=Not Applicable  (4)=All", kDefaultColour);
  prompt_line_and_gap(d, "   Press Choice (1 to 4) or (E)xit", kDefaultColour);
  const std::string key = wait_for_key(d, [](const std::string& k) {
    return key_is(k, 'E') || (key_value(k) >= 1 && key_value(k) <= kAllTypes);
  });
  if (key_is(key, 'E')) throw GoToMenu{};
  return key_value(key);
}

// From the empty line under the title down to the typing position.
void show_date_prompt(Door& d) {
  write_line(d);
  write_line(d, "   Enter date to search from. Program searches for all dates from", 2);
  write_line(d, "   the date you enter up to and including today " + d.io.today(), 2);
  line_and_gap(d, "   Any entries found are then displayed on the screen one at a time", 2);
  prompt_line(d, "   Type in the date, leave blank for all, and press (ENTER), or press (E)xit",
              kDefaultColour);
  write_line(d);
  prompt_line(d, "   MM DD YYYY      MMDDYYYY  (MM=Month, DD=Day, YYYY=Year)", kDefaultColour);
  write_pieces(d, kDateHint);
  write(d, "   ", 7);
}

std::string read_date(Door& d) {
  reset_input(d);
  for (;;) {
    poll_line(d);
    std::string& line = d.io.line_buffer;
    if (is_enter(d.io.key)) {
      const std::string typed = line;
      write_line(d);
      return typed;
    }
    if (key_is(d.io.key, 'E')) throw GoToMenu{};
    if (line.size() > kDateMax) {
      erase_last_char(d);
      line.resize(kDateMax);
    }
    check_idle(d);
  }
}

// Asks until the date is empty (no limit) or valid; an invalid one is named
// above the repeated prompt, on the same screen.
void ask_date(Door& d) {
  SearchState& s = d.search;
  show_title(d, kScreenName);
  for (;;) {
    show_date_prompt(d);
    s.date = read_date(d);
    if (s.date.empty()) return;
    if (const std::optional<SearchDate> day = check_date(s.date)) {
      s.month = day->month;
      s.day = day->day;
      s.year = day->year;
      return;
    }
    show_title(d, kScreenName);
    write_line(d);
    write(d, "  Invalid date was ", 1);
    write_line(d, shown(s.date), 7);
    d.io.bell_flag = 1;  // sounds with the prompt's first empty line
  }
}

void show_limit_reached(Door& d) {
  centred_prompt_line_and_gap(d,
                              "Quilbury has reached it's " + spaced_number(kMatchListSize) +
                                  " record limit for subjects, please notify Sysop",
                              6);
  d.io.door_pause();
}

void show_nothing_found(Door& d) {
  show_title(d, kScreenName);
  write_line(d);
  write_line(d);
  centred_pieces(d, nothing_found_line(d));
  line_and_pause(d);
}

void show_matches(Door& d, int found) {
  for (int k = 1; k <= found; ++k) {
    const int n = d.search.matches[k];
    d.review.clear();
    guarded(d, [&] { d.review = d.files.load_review(n); });
    show_review(d, n, d.review);
    await_another_review(d);
  }
}

}  // namespace

Step read_subject_reviews(Door& d) {
  show_title(d, kScreenName);
  d.review.clear();
  d.search = SearchState{};
  if (d.files.record_count() < 1) return show_no_entries;

  d.search.subject = choose_subject(d);
  d.search.type = choose_type(d);
  ask_date(d);

  please_wait(d, false);  // the date line was ended already
  const int found = find_matches(d);
  if (found == kMatchLimit) show_limit_reached(d);
  if (found == 0) {
    show_nothing_found(d);
  } else {
    show_matches(d, found);
  }
  return search_again;
}

}  // namespace qlb
