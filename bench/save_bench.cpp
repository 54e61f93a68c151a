// Time of one save as the door makes it: the review's three records
// (store_new_review), then the bulletin data file and the bulletin page
// (update_bulletin_on_save). What it costs is mostly the disk's: each save
// waits for its writes to be durable before the caller is told.
//
//   qlb-save-bench [DIR] [SAVES]   saves into a new library in a fresh
//                                  directory under DIR (default: the current
//                                  directory; it must be on the disk to be
//                                  measured, not a tmpfs), SAVES times
//                                  (default 60), half of them into blank
//                                  records, half appended
//
// Prints the figure table scripts/bench collects: medians in milliseconds.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library/bulletin.hpp"
#include "library/layout.hpp"
#include "library/review_files.hpp"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

qlb::ReviewRecord review(int k) {
  qlb::ReviewRecord r;
  r[qlb::kCopyrightDate] = "01-01-1990";
  r[qlb::kTitle] = "Benchmark review " + std::to_string(k);
  r[qlb::kSubject] = "7";
  r[qlb::kBookType] = "1";
  r[qlb::kAuthors] = "Ann Author";
  r[qlb::kPublisher] = "Pine Press";
  r[qlb::kReviewer] = "Bob Writer";
  r[qlb::kEntryDate] = "12-16-2026";
  for (int line = qlb::kFirstTextLine; line <= qlb::kEntries; ++line) r[line] = "A line of text.";
  return r;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string parent = argc > 1 ? argv[1] : ".";
  const int saves = argc > 2 ? std::max(2, std::atoi(argv[2])) : 60;
  std::string dir = parent + "/qlb-save-bench.XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::vector<double> records, whole, page;
  {
    const qlb::DataDir data = qlb::DataDir::open(dir);
    qlb::ReviewFiles files;
    files.open_review_files(data);
    const qlb::BulletinPlace with_page{data, "BULLETIN.TXT"}, without_page{data, ""};
    for (int k = 1; k <= saves; ++k) {
      // Every other save reuses a blank record, as after a delete.
      const bool reuse = k % 2 == 0 && files.record_count() > 0;
      if (reuse) files.blank_review(files.record_count(), review(k - 1));
      const int target = files.first_free_record();
      const auto start = std::chrono::steady_clock::now();
      const int n = files.store_new_review(review(k), target);
      records.push_back(ms_since(start));
      const bool show_page = k % 3 != 0;
      qlb::update_bulletin_on_save(show_page ? with_page : without_page, n,
                                   review(k)[qlb::kTitle], "12-16-2026", nullptr);
      (show_page ? page : whole).push_back(ms_since(start));
    }
    files.close_review_files();
  }
  std::filesystem::remove_all(dir);
  std::printf("figure  target  measured\n");
  std::printf("save, the three records (ms), median of %zu  -  %.3f\n", records.size(),
              median(records));
  std::printf("save with the bulletin data file (ms), median of %zu  -  %.3f\n", whole.size(),
              median(whole));
  std::printf("save with the bulletin data file and page (ms), median of %zu  -  %.3f\n",
              page.size(), median(page));
  return 0;
}
