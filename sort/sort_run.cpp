#include "sort/sort_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "library/commit.hpp"
#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/layout.hpp"
#include "library/library_lock.hpp"
#include "library/write_intent.hpp"
#include "library/review_files.hpp"
#include "sort/bulletin_renumber.hpp"
#include "sort/error_log.hpp"
#include "sort/sort_place.hpp"
#include "sort/title_order.hpp"
#include "sort/work_file.hpp"

namespace qlb {

namespace {

constexpr int kErrOutOfMemory = 7;

constexpr char kReviewWork[] = "REVIEW.TMP";
constexpr char kIndexWork[] = "INDEX.TMP";
constexpr char kTitleWork[] = "TITLE.TMP";
constexpr char kLatestWork[] = "LATEST.TMP";

// Opens an existing file for reading; an invalid descriptor when it is missing
// and `missing_ok`.
UniqueFd open_input(const std::string& path, int place, bool missing_ok) {
  return open_in_data_dir(path, O_RDONLY, 0, Links::kFollow, place, missing_ok);
}

// `len` bytes from `offset`; a record cut short by the end of the file is
// filled up with blanks, as the door reads it.
std::string read_record(int fd, size_t len, off_t offset, int place, const std::string& what) {
  std::string bytes(len, ' ');
  pread_full(fd, bytes.data(), len, offset, place, what);
  return bytes;
}

class SortRun {
 public:
  SortRun(std::string dir, const SortWait& wait) : dir_(std::move(dir)), wait_(wait) {}
  SortOutcome run();
  // After a failure: undoes what this run began, so the old library stays.
  void abandon();

 private:
  std::string path(const char* name) const { return path_in(dir_, name); }
  void take_library();
  bool wait_for_doors();
  void remove_empty_review_file(off_t review_len);
  std::string load_titles(int count, int index_fd, int title_fd);
  void replace(std::vector<std::unique_ptr<WorkFile>>& work);
  std::unique_ptr<WorkFile> create_work_file(const char* name, int model_fd, int place);
  void rewrite(int review_fd, int index_fd, int title_fd, const std::string& titles,
               const std::vector<int>& kept, std::vector<std::unique_ptr<WorkFile>>& out);
  void renumber_latest(int review_fd, const std::vector<int>& new_number,
                       std::vector<std::unique_ptr<WorkFile>>& out);

  std::string dir_;
  const SortWait& wait_;
  std::unique_ptr<LibraryLock> lock_;    // held until the run object goes
  std::vector<std::string> work_files_;  // created by this run and not committed
  bool committing_ = false;
};

SortOutcome SortRun::run() {
  take_library();
  // A missing REVIEW.QLD is not created only to be deleted again.
  UniqueFd review = open_input(path(kReviewName), kSortPlaceCount, true);
  if (review.get() < 0) return SortOutcome::kNoReviews;
  const off_t review_len = file_length(review.get(), kSortPlaceCount, kReviewName);
  const int count = record_count_for_length(review_len);
  if (count == 0) {
    review.close_checked(kSortPlaceCount, kReviewName);
    remove_empty_review_file(review_len);
    return SortOutcome::kNoReviews;
  }
  if (count > kSortCapacity) {
    throw FileError(kErrCapacity, kSortPlaceLoad, "more than 5000 reviews");
  }

  // REVIEW.QLD is the record of truth, as for the door: INDEX.QLD and
  // TITLE.QLD shorter than it (or missing), or a record of theirs that
  // disagrees with it (a write the disk lost), are derived again from the
  // review records before the sort, so no review is dropped for its title.
  UniqueFd index = open_input(path(kIndexName), kSortPlaceOpen, true);
  UniqueFd title = open_input(path(kTitleName), kSortPlaceOpen, true);
  std::vector<int> mismatched;
  const bool whole = index.get() >= 0 && title.get() >= 0 &&
                     file_length(index.get(), kSortPlaceOpen, kIndexName) >= off_t{count} * kIndexLen &&
                     file_length(title.get(), kSortPlaceOpen, kTitleName) >= off_t{count} * kTitleLen;
  if (whole) mismatched = mismatched_records(review.get(), index.get(), title.get(), count);
  if (!whole || !mismatched.empty()) {
    index = open_data_file(path(kIndexName), kSortPlaceOpen);
    title = open_data_file(path(kTitleName), kSortPlaceOpen);
    repair_short_files(review.get(), index.get(), title.get());
    rederive_records(review.get(), index.get(), title.get(),
                     mismatched_records(review.get(), index.get(), title.get(), count));
  }
  const std::string titles = load_titles(count, index.get(), title.get());
  const TitleOrder order = order_by_title(titles);
  if (order.already_compact) return SortOutcome::kAlreadyInOrder;

  std::vector<std::unique_ptr<WorkFile>> work;
  rewrite(review.get(), index.get(), title.get(), titles, order.kept, work);
  renumber_latest(review.get(), new_numbers(order.kept, count), work);
  replace(work);
  return SortOutcome::kSorted;
}

void SortRun::take_library() {
  lock_ = std::make_unique<LibraryLock>(dir_);
  if (!lock_->try_session_exclusive() && !wait_for_doors()) {
    throw FileError(kErrPermission, kSortPlaceLock, "the library is in use by a door");
  }
  recover_pending_commit(dir_);
  finish_interrupted_write(*lock_, dir_);  // a door killed mid-write
}

namespace {
double monotonic_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void sleep_seconds(double s) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
}  // namespace

// Tries for the library once a second until the wait is over; true once it
// is ours.
bool SortRun::wait_for_doors() {
  if (wait_.seconds <= 0) return false;
  if (wait_.waiting) wait_.waiting();
  const double end = monotonic_seconds() + wait_.seconds;
  for (double left = wait_.seconds; left > 0; left = end - monotonic_seconds()) {
    sleep_seconds(left < 1 ? left : 1);
    if (lock_->try_session_exclusive()) return true;
  }
  return false;
}

void SortRun::remove_empty_review_file(off_t review_len) {
  // A fragment shorter than half a record also counts as no review, but it
  // is kept: its bytes are nothing this program can put anywhere else.
  if (review_len == 0 && ::unlink(path(kReviewName).c_str()) != 0 && errno != ENOENT) {
    throw_file_error(errno, kSortPlaceEmpty, kReviewName);
  }
}

std::string SortRun::load_titles(int count, int index_fd, int title_fd) {
  // Repaired before: a file still short is a fault of the disk.
  if (file_length(index_fd, kSortPlaceLoad, kIndexName) < off_t{count} * kIndexLen ||
      file_length(title_fd, kSortPlaceLoad, kTitleName) < off_t{count} * kTitleLen) {
    throw FileError(kErrPastEnd, kSortPlaceLoad, "INDEX.QLD or TITLE.QLD shorter than REVIEW.QLD");
  }
  return read_record(title_fd, static_cast<size_t>(count) * kTitleLen, 0, kSortPlaceLoad,
                     kTitleName);
}

void SortRun::replace(std::vector<std::unique_ptr<WorkFile>>& work) {
  for (auto& file : work) file->start_writeback();
  for (auto& file : work) file->finish();
  sync_dir(dir_, kSortPlaceSync);  // the work files' names are durable before the commit

  committing_ = true;
  commit_renames(dir_, {{kReviewWork, kReviewName},
                        {kIndexWork, kIndexName},
                        {kTitleWork, kTitleName},
                        {kLatestWork, kLatestName}});
  work_files_.clear();
}

std::unique_ptr<WorkFile> SortRun::create_work_file(const char* name, int model_fd, int place) {
  // Noted first: a file made but not finished is removed like the others.
  work_files_.push_back(path(name));
  return std::make_unique<WorkFile>(dir_, name, model_fd, place);
}

void SortRun::rewrite(int review_fd, int index_fd, int title_fd, const std::string& titles,
                      const std::vector<int>& kept, std::vector<std::unique_ptr<WorkFile>>& out) {
  WorkFile* review_tmp =
      out.emplace_back(create_work_file(kReviewWork, review_fd, kSortPlaceRewrite)).get();
  WorkFile* index_tmp =
      out.emplace_back(create_work_file(kIndexWork, index_fd, kSortPlaceRewrite)).get();
  WorkFile* title_tmp =
      out.emplace_back(create_work_file(kTitleWork, title_fd, kSortPlaceRewrite)).get();
  for (int old : kept) {
    const off_t n = old - 1;
    review_tmp->append(
        read_record(review_fd, kReviewLen, n * kReviewLen, kSortPlaceRewrite, kReviewName));
    index_tmp->append(
        read_record(index_fd, kIndexLen, n * kIndexLen, kSortPlaceRewrite, kIndexName));
    title_tmp->append(
        std::string_view(titles).substr(static_cast<size_t>(n) * kTitleLen, kTitleLen));
  }
}

void SortRun::renumber_latest(int review_fd, const std::vector<int>& new_number,
                              std::vector<std::unique_ptr<WorkFile>>& out) {
  // A missing bulletin becomes an empty one, as a fresh open would leave it.
  UniqueFd latest = open_input(path(kLatestName), kSortPlaceBulletin, true);
  const int model = latest.get() >= 0 ? latest.get() : review_fd;
  WorkFile* latest_tmp =
      out.emplace_back(create_work_file(kLatestWork, model, kSortPlaceBulletin)).get();
  if (latest.get() < 0) return;

  constexpr size_t kHeadLen = static_cast<size_t>(kBulletinEntries) * kBulletinLen;
  std::string chunk(kHeadLen, '\0');
  chunk.resize(
      pread_full(latest.get(), chunk.data(), kHeadLen, 0, kSortPlaceBulletin, kLatestName));
  latest_tmp->append(renumber_bulletin(chunk, new_number));
  // Bytes after entry 10 are copied as they are.
  off_t offset = static_cast<off_t>(chunk.size());
  chunk.resize(64 * 1024);
  for (;;) {
    const size_t got = pread_full(latest.get(), chunk.data(), chunk.size(), offset,
                                  kSortPlaceBulletin, kLatestName);
    if (got == 0) break;
    latest_tmp->append(std::string_view(chunk.data(), got));
    offset += static_cast<off_t>(got);
  }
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
  for (const std::string& file : work_files_) ::unlink(file.c_str());
  work_files_.clear();
}

}  // namespace

SortResult run_sort(const std::string& dir, const SortWait& wait) {
  SortRun run(dir, wait);
  SortResult result;
  try {
    result.outcome = run.run();
    return result;
  } catch (const FileError& e) {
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
