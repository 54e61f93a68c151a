#include "sort/sort_run.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "library/commit.hpp"
#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/layout.hpp"
#include "library/library_lock.hpp"
#include "library/recovery.hpp"
#include "library/review_files.hpp"
#include "platform/bulk_memory.hpp"
#include "platform/clock.hpp"
#include "sort/bulletin_renumber.hpp"
#include "sort/error_log.hpp"
#include "sort/library_check.hpp"
#include "sort/sort_place.hpp"
#include "sort/title_order.hpp"
#include "sort/work_file.hpp"

namespace qlb {

namespace {

constexpr int kErrOutOfMemory = 7;

// What is kept of LATEST.QLD after its ten entries (the programs write none).
constexpr size_t kMostLatestSurplus = 64 * 1024;

constexpr char kReviewWork[] = "REVIEW.TMP";
constexpr char kIndexWork[] = "INDEX.TMP";
constexpr char kTitleWork[] = "TITLE.TMP";
constexpr char kLatestWork[] = "LATEST.TMP";

// Opens an existing file for reading; a File that is not open when it is
// missing and `missing_ok`.
File open_input(const DataDir& dir, const char* name, int place, bool missing_ok) {
  return dir.open_file(name, Access::kRead, Links::kFollow, place, missing_ok);
}

// The rewrite reads REVIEW.QLD in runs: kept reviews whose old numbers go
// the same way in steps of at most kRunGap (blank records between) are read
// in one block of at most kRunRecords records (the check's block).
constexpr int kRunGap = 4;
constexpr int kRunRecords = kCheckRecords;

// The work files' buffers: REVIEW.TMP gathers 64 KiB for each write, the
// small files 16 KiB.
constexpr size_t kReviewBufferLen = 64 * 1024;
constexpr size_t kSmallBufferLen = 16 * 1024;

// The run's working memory, taken in one piece (platform/bulk_memory.hpp):
// the TITLE and INDEX records of the whole library, one block of REVIEW
// records and the four work files' buffers.
size_t working_memory_len(int count) {
  return static_cast<size_t>(count) * (kTitleLen + kIndexLen) +
         static_cast<size_t>(kCheckRecords) * kReviewLen + kReviewBufferLen + 3 * kSmallBufferLen;
}

// The end of the run that starts at kept[i], and the old numbers it spans.
size_t run_end(const std::vector<int>& kept, size_t i, int& lo, int& hi) {
  lo = hi = kept[i];
  int way = 0;
  size_t j = i + 1;
  for (; j < kept.size(); ++j) {
    const int step = kept[j] - kept[j - 1];
    const int now = step > 0 ? 1 : -1;
    if (std::abs(step) > kRunGap || (way != 0 && now != way)) break;
    if (std::max(hi, kept[j]) - std::min(lo, kept[j]) + 1 > kRunRecords) break;
    way = now;
    lo = std::min(lo, kept[j]);
    hi = std::max(hi, kept[j]);
  }
  return j;
}

// QLB-SORT puts the new library in place by renaming its work files over
// the data files' names in this directory. A data file that is a symbolic
// link would lose the link, and the file it points to would keep the old
// library. Following the link instead would put work files and renames in
// the link's directory: outside the directory this run checked and locks,
// perhaps on another disk (no rename across disks, so no safe commit), and
// under root perhaps in a directory a less trusted user can write. So such a
// library is refused before anything is touched.
void refuse_linked_data_files(const DataDir& dir) {
  for (const char* name : {kReviewName, kIndexName, kTitleName, kLatestName}) {
    const std::optional<FileInfo> info = dir.stat(name, Links::kRefuse);
    if (info && info->symlink) {
      throw FileError(kErrPathFileAccess, kSortPlaceLinked,
                      dir.shown(name) +
                          ": a symbolic link; refused, nothing changed (QLB-SORT replaces the "
                          "data files and would replace the link: put the file itself in the "
                          "data directory)");
    }
  }
}

class SortRun {
 public:
  SortRun(const DataDir& dir, const SortWait& wait) : dir_(dir), wait_(wait) {}
  SortOutcome run();
  // Records that could not be reviews, dropped by the run.
  const std::vector<int>& dropped() const { return dropped_; }
  // After a failure: undoes what this run began, so the old library stays.
  void abandon();

 private:
  void take_library();
  bool wait_for_doors();
  void remove_empty_review_file(int64_t review_len);
  void replace(std::vector<std::unique_ptr<WorkFile>>& work);
  std::unique_ptr<WorkFile> create_work_file(const char* name, const File& model, int place);
  // The next `len` bytes of the working memory.
  char* take_memory(size_t len);
  void rewrite(const File& review, const File& index, const File& title, const LibraryCheck& check,
               const std::vector<int>& kept, std::vector<std::unique_ptr<WorkFile>>& out);
  void renumber_latest(const File& review, const std::vector<int>& new_number,
                       std::vector<std::unique_ptr<WorkFile>>& out);

  const DataDir& dir_;
  const SortWait& wait_;
  std::unique_ptr<LibraryLock> lock_;    // held until the run object goes
  std::vector<std::string> work_files_;  // created by this run and not committed
  bool committing_ = false;
  std::vector<int> dropped_;            // records that could not be reviews
  std::unique_ptr<BulkMemory> memory_;  // working_memory_len() bytes
  size_t memory_taken_ = 0;
  char* block_ = nullptr;  // REVIEW records read by the check, then by the rewrite
};

SortOutcome SortRun::run() {
  refuse_linked_data_files(dir_);
  take_library();
  // A missing REVIEW.QLD is not created only to be deleted again.
  File review = open_input(dir_, kReviewName, kSortPlaceCount, true);
  if (!review.is_open()) return SortOutcome::kNoReviews;
  const int64_t review_len = review.length(kSortPlaceCount, kReviewName);
  const int count = record_count_for_length(review_len);
  if (count == 0) {
    review.close_checked(kSortPlaceCount, kReviewName);
    remove_empty_review_file(review_len);
    return SortOutcome::kNoReviews;
  }
  if (count > kSortCapacity) {
    throw FileError(kErrCapacity, kSortPlaceLoad, "more than 5000 reviews");
  }

  // Repaired by the recovery: a file still short is a fault of the disk.
  File index = open_input(dir_, kIndexName, kSortPlaceOpen, false);
  File title = open_input(dir_, kTitleName, kSortPlaceOpen, false);
  if (index.length(kSortPlaceLoad, kIndexName) < int64_t{count} * kIndexLen ||
      title.length(kSortPlaceLoad, kTitleName) < int64_t{count} * kTitleLen) {
    throw FileError(kErrPastEnd, kSortPlaceLoad, "INDEX.QLD or TITLE.QLD shorter than REVIEW.QLD");
  }
  memory_ = std::make_unique<BulkMemory>(working_memory_len(count));
  CheckMemory check_memory;
  check_memory.titles = take_memory(static_cast<size_t>(count) * kTitleLen);
  check_memory.indexes = take_memory(static_cast<size_t>(count) * kIndexLen);
  check_memory.block = block_ = take_memory(static_cast<size_t>(kCheckRecords) * kReviewLen);
  LibraryCheck check = check_library(review, index, title, count, check_memory);
  const TitleOrder order = order_by_title(check.titles);
  if (order.already_compact && check.mismatched == 0) return SortOutcome::kAlreadyInOrder;
  dropped_ = std::move(check.not_reviews);

  std::vector<std::unique_ptr<WorkFile>> work;
  rewrite(review, index, title, check, order.kept, work);
  renumber_latest(review, new_numbers(order.kept, count), work);
  // Closed before the commit: Windows cannot replace a file that is open,
  // even by the program replacing it.
  review = File();
  index = File();
  title = File();
  replace(work);
  return SortOutcome::kSorted;
}

void SortRun::take_library() {
  lock_ = std::make_unique<LibraryLock>(dir_);
  if (!lock_->try_session_exclusive() && !wait_for_doors()) {
    throw FileError(kErrPermission, kSortPlaceLock, "the library is in use by a door");
  }
  WriteLockGuard guard(*lock_, true);
  recover_library(dir_);
}

// Tries for the library once a second until the wait is over; true once it
// is ours.
bool SortRun::wait_for_doors() {
  if (wait_.seconds <= 0) return false;
  if (wait_.waiting) wait_.waiting();
  const double end = monotonic_seconds() + wait_.seconds;
  for (double left = wait_.seconds; left > 0; left = end - monotonic_seconds()) {
    sleep_ms(static_cast<int>((left < 1 ? left : 1) * 1000) + 1);
    if (lock_->try_session_exclusive()) return true;
  }
  return false;
}

void SortRun::remove_empty_review_file(int64_t review_len) {
  // A fragment shorter than half a record also counts as no review, but it
  // is kept: its bytes are nothing this program can put anywhere else.
  if (review_len == 0) dir_.remove(kReviewName, kSortPlaceEmpty);
}

void SortRun::replace(std::vector<std::unique_ptr<WorkFile>>& work) {
  for (auto& file : work) file->start_writeback();
  for (auto& file : work) file->finish();
  dir_.sync(kSortPlaceSync);  // the work files' names are durable before the commit

  committing_ = true;
  commit_renames(dir_, {{kReviewWork, kReviewName},
                        {kIndexWork, kIndexName},
                        {kTitleWork, kTitleName},
                        {kLatestWork, kLatestName}});
  work_files_.clear();
}

std::unique_ptr<WorkFile> SortRun::create_work_file(const char* name, const File& model,
                                                    int place) {
  const size_t buffer_len =
      std::string_view(name) == kReviewWork ? kReviewBufferLen : kSmallBufferLen;
  char* buffer = take_memory(buffer_len);
  // Noted first: a file made but not finished is removed like the others.
  work_files_.push_back(name);
  return std::make_unique<WorkFile>(dir_, name, model, place, buffer, buffer_len);
}

char* SortRun::take_memory(size_t len) {
  // working_memory_len() counts every piece the run takes.
  if (memory_taken_ + len > memory_->size()) throw std::bad_alloc();
  char* at = memory_->data() + memory_taken_;
  memory_taken_ += len;
  return at;
}

void SortRun::rewrite(const File& review, const File& index, const File& title,
                      const LibraryCheck& check, const std::vector<int>& kept,
                      std::vector<std::unique_ptr<WorkFile>>& out) {
  WorkFile* review_tmp =
      out.emplace_back(create_work_file(kReviewWork, review, kSortPlaceRewrite)).get();
  WorkFile* index_tmp =
      out.emplace_back(create_work_file(kIndexWork, index, kSortPlaceRewrite)).get();
  WorkFile* title_tmp =
      out.emplace_back(create_work_file(kTitleWork, title, kSortPlaceRewrite)).get();
  // REVIEW records byte for byte; the INDEX and TITLE records the check
  // settled on (library_check.hpp).
  for (size_t i = 0; i < kept.size();) {
    int lo, hi;
    const size_t end = run_end(kept, i, lo, hi);
    read_records_to(block_, review, kReviewFile, lo, hi - lo + 1);
    for (; i < end; ++i) {
      const auto old = static_cast<size_t>(kept[i] - 1);
      review_tmp->append(
          std::string_view(block_ + static_cast<size_t>(kept[i] - lo) * kReviewLen, kReviewLen));
      index_tmp->append(std::string_view(check.indexes).substr(old * kIndexLen, kIndexLen));
      title_tmp->append(std::string_view(check.titles).substr(old * kTitleLen, kTitleLen));
    }
  }
}

void SortRun::renumber_latest(const File& review, const std::vector<int>& new_number,
                              std::vector<std::unique_ptr<WorkFile>>& out) {
  // A missing bulletin becomes an empty one, as a fresh open would leave it.
  File latest = open_input(dir_, kLatestName, kSortPlaceBulletin, true);
  const File& model = latest.is_open() ? latest : review;
  WorkFile* latest_tmp =
      out.emplace_back(create_work_file(kLatestWork, model, kSortPlaceBulletin)).get();
  if (!latest.is_open()) return;

  constexpr size_t kHeadLen = static_cast<size_t>(kBulletinEntries) * kBulletinLen;
  std::string chunk(kHeadLen, '\0');
  chunk.resize(latest.read_at(chunk.data(), kHeadLen, 0, kSortPlaceBulletin, kLatestName));
  latest_tmp->append(renumber_bulletin(chunk, new_number));
  // Bytes after entry 10 (never written by the programs) are copied as they
  // are up to kMostLatestSurplus; the rest is dropped, so a sparse or huge
  // file never turns into as many real blocks.
  const int64_t offset = static_cast<int64_t>(chunk.size());
  const int64_t surplus = std::min<int64_t>(latest.length(kSortPlaceBulletin, kLatestName) - offset,
                                            kMostLatestSurplus);
  if (surplus <= 0) return;
  chunk.resize(static_cast<size_t>(surplus));
  const size_t got =
      latest.read_at(chunk.data(), chunk.size(), offset, kSortPlaceBulletin, kLatestName);
  latest_tmp->append(std::string_view(chunk.data(), got));
}

void SortRun::abandon() {
  if (committing_) {
    // A complete commit record means the new library must win: let the
    // recovery finish the renames. If even that fails, the record and the
    // work files stay for the next start of either program.
    try {
      recover_pending_commit(dir_);
    } catch (const FileError&) {
      return;
    }
  }
  for (const std::string& file : work_files_) dir_.remove_quietly(file);
  work_files_.clear();
}

// "2 records that cannot be reviews dropped: 4 9"; as many numbers as fit.
std::string dropped_note(const std::vector<int>& dropped) {
  std::string note = std::to_string(dropped.size()) +
                     (dropped.size() == 1 ? " record" : " records") +
                     " that cannot be reviews dropped:";
  for (int n : dropped) {
    const std::string more = " " + std::to_string(n);
    if (note.size() + more.size() > static_cast<size_t>(kErrorNoteLen)) break;
    note += more;
  }
  return note;
}

}  // namespace

SortResult run_sort(const DataDir& dir, const SortWait& wait) {
  SortRun run(dir, wait);
  SortResult result;
  try {
    result.outcome = run.run();
    result.dropped = run.dropped();
    // Not an error of the run, yet the sysop should know: said where errors
    // go, with the old record numbers.
    if (!result.dropped.empty()) {
      write_error_log(dir, kErrBadRecordNumber, kSortPlaceDropped, dropped_note(result.dropped));
    }
    return result;
  } catch (const FileError& e) {
    result.error_number = e.number;
    result.place = e.place;
    result.reason = e.what();
  } catch (const LockTimeout& e) {
    result.error_number = e.number;
    result.place = e.place;
    result.reason = e.what();
  } catch (const std::bad_alloc&) {
    result.error_number = kErrOutOfMemory;
    result.reason = "out of memory";
  }
  run.abandon();
  result.outcome = SortOutcome::kFailed;
  result.logged = write_error_log(dir, result.error_number, result.place);
  return result;
}

}  // namespace qlb
