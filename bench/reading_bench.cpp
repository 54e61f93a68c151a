// qlb-reading-bench: drives the reading operations on a library without a
// caller, for bench/reading_bench.sh.
//
//   qlb-reading-bench search DIR RUNS   time of a subject search over every
//                                       record: from ENTER on the date to the
//                                       first write of the first review
//                                       (median and minimum, microseconds)
//   qlb-reading-bench search-once DIR   one such search (for strace)
//   qlb-reading-bench review DIR RUNS   time of one review read (median, us)
//   qlb-reading-bench titles DIR SETS   Read A Review showing SETS title sets
//   qlb-reading-bench generate DIR N    a plain library of N reviews (when
//                                       qlb-generate is not built)
//
// search-once and titles write "<<begin>>" and "<<end>>" to stdout around
// the operation, so a trace can be cut to it.
// Output to the caller is kept in memory, as a run-time buffers a screen.
// The search uses a subject, all types and a date chosen so that fewer than
// 99 reviews match: the scan then reads INDEX.QLD to its end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "door/door.hpp"
#include "door/subjects.hpp"
#include "reading/date_check.hpp"
#include "reading/read_a_review.hpp"
#include "reading/read_subject_reviews.hpp"

namespace qlb {
namespace {

struct Stop {};

double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

bool markers = false;  // search-once and titles mark the operation for a trace

void marker(const char* text) {
  if (!markers) return;
  std::fflush(stdout);
  if (::write(1, text, std::char_traits<char>::length(text)) < 0) std::exit(1);
}

// A door run-time with scripted keys and no terminal.
class BenchCaller : public DoorService {
 public:
  std::deque<std::string> keys;
  std::string screen;        // everything written, as a run-time buffers it
  int mark_after_keys = -1;  // start the clock when this many keys are out
  std::string stop_at;       // stop at the first write of this text
  double started = 0, stopped = 0;

  void door_startup() override { colour_on = 1; }
  void door_write_line() override { put("\r\n"); }
  void door_write() override { put(""); }
  void door_write_prompt() override { put(""); }
  void door_clear_screen() override { screen += "\f"; }
  void door_read_key() override { key = next(); }
  void door_read_line() override {
    key = next();
    if (!key.empty() && key[0] != kEnter) line_buffer += key;
  }
  void door_pause() override { next(); }
  void door_more() override { line_buffer.clear(); }
  void door_delay() override {}
  [[noreturn]] void door_exit() override { throw Stop{}; }
  [[noreturn]] void door_abort() override { throw Stop{}; }
  double clock() override { return now_us() / 1e6; }
  std::string today() override { return "12-16-2026"; }
  std::string config_value(const std::string&) override { return ""; }
  void local_line(const std::string&) override {}
  void door_log(const std::string&) override {}

 private:
  int given_ = 0;

  void put(const char* end) {
    if (!stop_at.empty() && out_text == stop_at) {
      stopped = now_us();
      throw Stop{};
    }
    screen += out_text;
    screen += end;
    if (!out_text.empty()) colour = kDefaultColour;
    out_text.clear();
    centre_flag = bell_flag = prompt_flag = 0;
  }
  std::string next() {
    if (keys.empty()) throw Stop{};
    std::string k = keys.front();
    keys.pop_front();
    if (++given_ == mark_after_keys) started = now_us();
    return k;
  }
};

// Runs `op` on a fresh door over `dir` with `caller`, until it stops.
void run(BenchCaller& caller, const std::string& dir, Step::Fn op) {
  const DataDir data = DataDir::open(dir);
  Door d(caller, data);
  d.files.open_review_files(data);
  use_builtin_subjects(d);
  try {
    for (Step s = op; s;) s = s.fn(d);
  } catch (const Stop&) {
  } catch (const GoToMenu&) {
  }
}

// Subject 1 and a date ("MMDDYYYY") later than which fewer than 99 of its
// reviews were entered, so the search reads the whole index.
std::string search_date(const std::string& dir) {
  BenchCaller caller;
  const DataDir data = DataDir::open(dir);
  Door d(caller, data);
  d.files.open_review_files(data);
  std::vector<SearchDate> days;
  d.files.scan_index([&](int, const IndexRecord& r) {
    if (number_value(r.subject) == 1) days.push_back(index_day(r.index_date));
    return true;
  });
  if (days.empty()) return "";
  std::sort(days.begin(), days.end(),
            [](const SearchDate& a, const SearchDate& b) { return later_than(a, b); });
  const SearchDate& since = days[std::min<std::size_t>(days.size() - 1, 50)];
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%04d", since.month, since.day, since.year);
  return text;
}

double one_search(const std::string& dir, const std::string& date) {
  BenchCaller caller;
  for (const std::string& k : {std::string("1"), std::string("\r"), std::string("4")}) {
    caller.keys.push_back(k);
  }
  for (char c : date) caller.keys.push_back(std::string(1, c));
  caller.keys.push_back("\r");
  caller.mark_after_keys = static_cast<int>(caller.keys.size());
  caller.stop_at = " Record number: ";
  marker("<<begin>>\n");
  run(caller, dir, read_subject_reviews);
  marker("<<end>>\n");
  if (caller.stopped == 0) {
    std::fprintf(stderr, "no review was shown\n");
    std::exit(1);
  }
  return caller.stopped - caller.started;
}

// Subjects 1..54 in turn, all types, entry dates over 1990..2026.
void generate(const std::string& dir, int count) {
  BenchCaller caller;
  const DataDir data = DataDir::open(dir);
  Door d(caller, data);
  d.files.open_review_files(data);
  for (int n = 1; n <= count; ++n) {
    ReviewRecord r;
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", 1 + n % 12, 1 + n % 28, 1990 + n % 37);
    r[kCopyrightDate] = "01-01-1980";
    r[kTitle] = "Review number " + std::to_string(n);
    r[kSubject] = std::to_string(1 + n % 54);
    r[kBookType] = std::to_string(1 + n % 3);
    r[kAuthors] = "An Author";
    r[kPublisher] = "A Publisher";
    r[kReviewer] = "A Reviewer";
    r[kEntryDate] = date;
    r[kFirstTextLine] = "The text of review " + std::to_string(n) + ".";
    d.files.write_review(n, r);
  }
}

void report(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("median_us %.1f min_us %.1f\n", times[times.size() / 2], times.front());
}

}  // namespace
}  // namespace qlb

int main(int argc, char** argv) {
  using namespace qlb;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s search|search-once|review|titles|generate DIR [N]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], dir = argv[2];
  const int n = argc > 3 ? std::atoi(argv[3]) : 1;
  markers = mode == "search-once" || mode == "titles";
  if (mode == "search" || mode == "search-once") {
    const std::string date = search_date(dir);
    std::vector<double> times;
    for (int i = 0; i < (mode == "search" ? n : 1); ++i) times.push_back(one_search(dir, date));
    report(times);
  } else if (mode == "review") {
    BenchCaller caller;
    const DataDir data = DataDir::open(dir);
    Door d(caller, data);
    d.files.open_review_files(data);
    const int count = d.files.record_count();
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
      const double t0 = now_us();
      const ReviewRecord r = d.files.load_review(1 + (i * 7919) % count);
      times.push_back(now_us() - t0);
      if (r[kTitle].empty()) return 1;
    }
    report(times);
  } else if (mode == "titles") {
    BenchCaller caller;
    for (int i = 1; i < n; ++i) caller.keys.push_back("N");
    marker("<<begin>>\n");
    run(caller, dir, read_a_review);
    marker("<<end>>\n");
    std::printf("sets %d\n", n);
  } else if (mode == "generate") {
    generate(dir, n);
  } else {
    return 2;
  }
  return 0;
}
