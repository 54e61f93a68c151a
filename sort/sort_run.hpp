// One run of QLB-SORT on a data directory: the reviews put in title order,
// blank (deleted) records dropped, the rest renumbered from 1 in REVIEW.QLD,
// INDEX.QLD and TITLE.QLD, and the record numbers in LATEST.QLD brought in
// step. Every record is copied byte for byte.
//
// The run holds the library's session lock exclusively from start to end and
// first rolls forward a commit that an interrupted run left behind. The new
// files are written as REVIEW.TMP, INDEX.TMP, TITLE.TMP and LATEST.TMP, made
// durable, and put in place by one commit (library/commit.hpp): after a crash
// at any instant the next start of either program finds the complete old
// library or the complete new one. Apart from these, the lock file, the
// commit record and the error log, no file of the directory is touched.
//
// A record that cannot be a review is dropped like a blank one, and the run
// says so in QLB-SORT.ERR (error 63 at place 110, with the old numbers).
//
// Any failure is written to QLB-SORT.ERR (see error_log.hpp); the work files
// of this run are then removed and the old library is left whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data_dir.hpp"

namespace qlb {

// At most this many reviews fit the order table (error 9 beyond).
constexpr int kSortCapacity = 5000;

enum class SortOutcome {
  kSorted,          // the library was rewritten
  kAlreadyInOrder,  // in title order with no blank record: nothing written
  kNoReviews,       // REVIEW.QLD missing or empty: nothing to sort
  kFailed,          // an error was logged
};

struct SortResult {
  SortOutcome outcome = SortOutcome::kFailed;
  int error_number = 0;  // for kFailed
  int place = 0;         // for kFailed
  bool logged = false;   // for kFailed: QLB-SORT.ERR was written
  std::string reason;    // for kFailed: the file and the system's words
  // For kSorted: old numbers of records that could not be reviews (see
  // library_check.hpp), dropped; noted in QLB-SORT.ERR as error 63.
  std::vector<int> dropped;
};

// While doors hold the library: how long to wait for them to leave (0: fail
// at once with error 70), trying again every second; `waiting` is called
// once, when the wait begins.
struct SortWait {
  int seconds = 0;
  std::function<void()> waiting;
};

SortResult run_sort(const DataDir& dir, const SortWait& wait = {});

}  // namespace qlb
