// QLB-SORT: the sysop's compaction utility. Run in the data directory (or
// with that directory as its one argument) while no door is running; it
// sorts the reviews by title, drops deleted ones and renumbers the rest.
// Exit status 0 when the library is sorted or needed nothing, 1 after an
// error (logged in QLB-SORT.ERR), 2 for a wrong command line.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sort/error_log.hpp"
#include "sort/sort_run.hpp"
#include "sort/sort_screen.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: QLB-SORT [DIRECTORY]\n");
    return 2;
  }
  const std::string dir = argc == 2 ? argv[1] : ".";
  const bool screen = ::isatty(STDOUT_FILENO) == 1;

  if (screen) qlb::show_sort_screen(stdout);
  const qlb::SortResult result = qlb::run_sort(dir);
  if (screen) qlb::clear_sort_screen(stdout);

  if (result.outcome != qlb::SortOutcome::kFailed) return 0;
  // Without a log the error would be lost; say it where cron will see it.
  if (!result.logged) {
    std::fprintf(stderr, "%s\n", qlb::error_text(result.error_number, result.place).c_str());
  }
  return 1;
}
