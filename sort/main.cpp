// QLB-SORT: the sysop's compaction utility. Run in the data directory (or
// with that directory as its argument) while no door is running; it sorts
// the reviews by title, drops deleted ones and renumbers the rest.
//
//   QLB-SORT [--wait SECONDS] [DIRECTORY]
//
// --wait: while doors hold the library, wait up to SECONDS for them to leave
// instead of failing at once. Exit status 0 when the library is sorted or
// needed nothing, 1 after an error (in QLB-SORT.ERR), 2 for a wrong command
// line. Each run is noted in QLB.LOG beside the data files.
#include <cstdio>
#include <string>
#include <vector>

#include "library/file_error.hpp"
#include "platform/process.hpp"
#include "runlog/run_log.hpp"
#include "runlog/utility_start.hpp"
#include "sort/error_log.hpp"
#include "sort/sort_place.hpp"
#include "sort/sort_run.hpp"
#include "sort/sort_screen.hpp"

namespace {

constexpr char kUsage[] =
    "usage: QLB-SORT [--wait SECONDS] [DIRECTORY]\n"
    "  Sorts the Quilbury library in DIRECTORY (default: the current directory).\n"
    "  --wait SECONDS  while callers are in the door, wait up to SECONDS for them\n"
    "                  to leave (checking every second) instead of failing at once\n";

std::string outcome_text(qlb::SortOutcome o) {
  switch (o) {
    case qlb::SortOutcome::kSorted:
      return "sorted";
    case qlb::SortOutcome::kAlreadyInOrder:
      return "already in order, nothing written";
    case qlb::SortOutcome::kNoReviews:
      return "no reviews";
    case qlb::SortOutcome::kFailed:
      break;
  }
  return "failed";
}

}  // namespace

int main(int argc, char** argv) {
  // The directory is opened once; everything in it is reached through that
  // handle. QLB.CFG gives only the log's limit: the door reports its faults.
  qlb::RunLog log;
  int status = 0;
  const auto start =
      qlb::start_utility({"QLB-SORT", kUsage, "doors", false}, argc, argv, log, status);
  if (!start) return status;
  const qlb::UtilityCommand& cmd = start->command;
  const qlb::DataDir& dir = start->dir;
  const bool screen = qlb::output_is_terminal();

  qlb::SortWait wait;
  wait.seconds = cmd.wait;
  wait.waiting = [&] {
    const std::string text = "the library is in use by a door; waiting up to " +
                             std::to_string(cmd.wait) + " seconds for it to close";
    log.write(text);
    std::printf(screen ? "\x1b[12;1HQLB-SORT: %s" : "QLB-SORT: %s\n", text.c_str());
    std::fflush(stdout);
  };

  if (screen) qlb::show_sort_screen(stdout);
  const qlb::SortResult result = qlb::run_sort(dir, wait);
  if (screen) qlb::clear_sort_screen(stdout);

  if (result.outcome != qlb::SortOutcome::kFailed) {
    if (!result.dropped.empty()) {
      // Records a lost write or a damaged copy left: said where cron sees it.
      std::string text = std::to_string(result.dropped.size()) +
                         " record(s) that cannot be reviews dropped (old numbers";
      for (int n : result.dropped) text += " " + std::to_string(n);
      text += "); see QLB-SORT.ERR";
      log.write(text);
      std::fprintf(stderr, "QLB-SORT: %s\n", text.c_str());
    }
    log.write("end: " + outcome_text(result.outcome));
    return 0;
  }
  // A file refused as not regular (a planted link, FIFO or device) or as a
  // linked data file is named where the sysop or cron sees it too:
  // QLB-SORT.ERR has no room for a name.
  if (result.error_number == qlb::kErrBadFileMode || result.place == qlb::kSortPlaceLinked) {
    std::fprintf(stderr, "QLB-SORT: %s\n", result.reason.c_str());
  }
  const std::string error = qlb::error_text(result.error_number, result.place);
  log.write("end: " + error + (result.reason.empty() ? "" : ": " + result.reason) +
            (result.logged ? "" : " (QLB-SORT.ERR cannot be written)"));
  // Without a log the error would be lost; say it where cron will see it.
  if (!result.logged) std::fprintf(stderr, "%s\n", error.c_str());
  return 1;
}
