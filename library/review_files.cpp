#include "library/review_files.hpp"

#include <algorithm>
#include <optional>

#include "library/commit.hpp"
#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/library_lock.hpp"
#include "library/write_intent.hpp"

namespace qlb {

namespace {

// INDEX.QLD is scanned in blocks of whole records no larger than 64 KiB.
constexpr int kScanRecords = 65536 / kIndexLen;

// How long a starting door waits for the session byte when it finds an
// unfinished commit (another door may be rolling it forward right now), in
// pauses of kRecoveryPauseMs.
constexpr int kRecoveryWaitMs = 5000;
constexpr int kRecoveryPauseMs = 50;

void check_record_number(int n) {
  if (n < 1 || n > kMaxRecords) {
    throw FileError(kErrBadRecordNumber, kPlaceRecordNumber,
                    "record number " + std::to_string(n) + " out of range");
  }
}

// Record n of a file of `len`-byte records; blank-padded past the end.
std::string read_record(const File& file, int n, int len, int place, const char* what) {
  std::string buf(static_cast<size_t>(len), ' ');
  file.read_at(buf.data(), buf.size(), static_cast<int64_t>(n - 1) * len, place, what);
  return buf;
}

// Index records first..first+records-1 into `block`; blank past the end.
void read_index_block(const File& file, int first, int records, std::string& block) {
  block.assign(static_cast<size_t>(records) * kIndexLen, ' ');
  file.read_at(block.data(), block.size(), static_cast<int64_t>(first - 1) * kIndexLen,
               kPlaceReadIndex, kIndexName);
}

}  // namespace

int16_t record_count_for_length(long long length) {
  if (length <= 0) return 0;
  const long long count = (length + kReviewLen / 2) / kReviewLen;
  return static_cast<int16_t>(count > kMaxRecords ? kMaxRecords : count);
}

ReviewFiles::~ReviewFiles() { close_quietly(); }

void ReviewFiles::close_quietly() {
  for (File* file : {&review_, &index_, &title_}) *file = File();
  lock_.reset();
  record_count_ = 0;
}

bool ReviewFiles::is_open() const { return review_.is_open(); }

void ReviewFiles::require_open() const {
  if (!is_open()) throw FileError(kErrBadFileMode, kPlaceNone, "review files not open");
}

void ReviewFiles::open_review_files(const DataDir& dir) {
  close_review_files();
  try {
    dir_ = &dir;
    bool made = false;  // a file the opens below create
    for (const char* name : {kLockFileName, kReviewName, kIndexName, kTitleName}) {
      made = made || !dir.stat(name, Links::kRefuse);
    }
    lock_ = std::make_unique<LibraryLock>(dir);
    take_session();
    // Opened after any roll-forward, so the descriptors name the new files.
    review_ = open_data_file(dir, kReviewName, kPlaceOpenReview);
    index_ = open_data_file(dir, kIndexName, kPlaceOpenIndex);
    title_ = open_data_file(dir, kTitleName, kPlaceOpenTitle);
    // New names are durable before anything written into them is trusted.
    if (made) dir.sync(kPlaceSyncRecord);
    {
      WriteLockGuard guard(*lock_, true);
      finish_interrupted_write(*lock_, review_, index_, title_);
      repair_short_files(review_, index_, title_);
    }
    record_count_ = count_from_length();
  } catch (...) {
    close_quietly();
    throw;
  }
}

void ReviewFiles::take_session() {
  // A crashed QLB-SORT left its commit: roll it forward with the session
  // byte exclusive. Another starting door may hold the byte for the same
  // reason (until it has downgraded to shared), so while a commit was seen,
  // wait a little; QLB-SORT itself (running, holding the byte) outlasts the
  // wait and gives error 70.
  const DataDir& dir = *dir_;
  auto commit_exists = [&] { return dir.stat(kCommitName, Links::kRefuse).has_value(); };
  const bool saw_commit = commit_exists();
  for (int waited_ms = 0;; waited_ms += kRecoveryPauseMs) {
    if (commit_exists()) {
      if (lock_->try_session_exclusive()) {
        if (commit_exists()) recover_pending_commit(dir);
        // Converts exclusive to shared in place. Where the system cannot
        // (Windows without lock stacking: unlock, then lock), QLB-SORT may
        // take the byte in between: then this door has no session and waits
        // like any other.
        if (lock_->try_session_shared()) return;
        lock_->release_session();
      }
    } else if (lock_->try_session_shared()) {
      return;
    } else if (!saw_commit) {
      throw FileError(kErrPermission, kPlaceSessionLock, "QLB-SORT is running");
    }
    if (waited_ms >= kRecoveryWaitMs) {
      throw FileError(kErrPermission, kPlaceSessionLock, "QLB-SORT commit pending");
    }
    lock_->pause(kRecoveryPauseMs);
  }
}

void ReviewFiles::close_review_files() {
  std::optional<FileError> first_error;
  for (File* file : {&review_, &index_, &title_}) {
    try {
      if (file->is_open()) file->close_checked(kPlaceCloseFiles, "closing the data files");
    } catch (const FileError& e) {
      if (!first_error) first_error = e;
    }
    *file = File();
  }
  lock_.reset();
  record_count_ = 0;
  if (first_error) throw *first_error;
}

int16_t ReviewFiles::count_from_length() {
  return record_count_for_length(review_.length(kPlaceReviewLength, kReviewName));
}

int16_t ReviewFiles::refresh_record_count() {
  require_open();
  record_count_ = count_from_length();
  return record_count_;
}

ReviewRecord ReviewFiles::load_review(int n) {
  require_open();
  check_record_number(n);
  WriteLockGuard guard(*lock_, false);
  return review_from_bytes(read_record(review_, n, kReviewLen, kPlaceReadReview, kReviewName));
}

IndexRecord ReviewFiles::read_index_record(int n) {
  require_open();
  check_record_number(n);
  WriteLockGuard guard(*lock_, false);
  return index_from_bytes(read_record(index_, n, kIndexLen, kPlaceReadIndex, kIndexName));
}

std::string ReviewFiles::read_title_record(int n) {
  require_open();
  check_record_number(n);
  WriteLockGuard guard(*lock_, false);
  return read_record(title_, n, kTitleLen, kPlaceReadTitle, kTitleName);
}

std::vector<std::string> ReviewFiles::read_title_set(int first, int count) {
  require_open();
  check_record_number(first);
  std::vector<std::string> titles;
  if (count <= 0) return titles;
  std::string buf(static_cast<size_t>(count) * kTitleLen, ' ');
  {
    WriteLockGuard guard(*lock_, false);
    title_.read_at(buf.data(), buf.size(), static_cast<int64_t>(first - 1) * kTitleLen,
                   kPlaceReadTitle, kTitleName);
  }
  titles.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) titles.push_back(buf.substr(i * kTitleLen, kTitleLen));
  return titles;
}

void ReviewFiles::scan_index(const std::function<bool(int, const IndexRecord&)>& visit) {
  require_open();
  const int count = record_count_;
  std::string block;
  for (int first = 1; first <= count; first += kScanRecords) {
    const int in_block = std::min(kScanRecords, count - first + 1);
    {
      // The lock covers the read only: `visit` runs unlocked, so a slow
      // visitor never holds up a writer.
      WriteLockGuard guard(*lock_, false);
      read_index_block(index_, first, in_block, block);
    }
    for (int i = 0; i < in_block; ++i) {
      if (!visit(first + i,
                 index_from_bytes(std::string_view(block).substr(i * kIndexLen, kIndexLen)))) {
        return;
      }
    }
  }
}

int ReviewFiles::first_free_unlocked() {
  const int count = record_count_;
  std::string block;
  for (int first = 1; first <= count; first += kScanRecords) {
    const int in_block = std::min(kScanRecords, count - first + 1);
    read_index_block(index_, first, in_block, block);
    for (int i = 0; i < in_block; ++i) {
      if (is_blank(std::string_view(block).substr(i * kIndexLen, kIndexLen))) return first + i;
    }
  }
  return count + 1;
}

int ReviewFiles::first_free_record() {
  require_open();
  WriteLockGuard guard(*lock_, false);
  return first_free_unlocked();
}

void ReviewFiles::write_unlocked(int n, const ReviewRecord& review) {
  check_record_number(n);
  File* const files[] = {&review_, &index_, &title_};
  const char* const names[] = {kReviewName, kIndexName, kTitleName};
  int64_t lengths[3];
  // A node killed in the middle of its writes is finished first; then this
  // write is noted, so that if this node is killed the next one finishes it.
  finish_interrupted_write(*lock_, review_, index_, title_);
  for (int i = 0; i < 3; ++i) lengths[i] = files[i]->length(kPlaceReviewLength, names[i]);
  note_write_intent(*lock_, n);
  try {
    pwrite_record(review_, n, review_bytes(review), kPlaceWriteReview, kReviewName);
    pwrite_record(index_, n, index_bytes(index_from_review(review)), kPlaceWriteIndex, kIndexName);
    pwrite_record(title_, n, title_bytes(review), kPlaceWriteTitle, kTitleName);
    // All three durable before the note goes, so the note outlives any
    // record write the disk might still lose.
    for (int i = 0; i < 3; ++i) {
      if (files[i]->length(kPlaceReviewLength, names[i]) == lengths[i]) {
        files[i]->sync_data(kPlaceSyncRecord, names[i]);
      } else {
        files[i]->sync(kPlaceSyncRecord, names[i]);
      }
    }
    clear_write_intent(*lock_);
  } catch (const FileError&) {
    // An append that failed part way (a full disk) is cut back to the old
    // ends, so no file keeps a record, or part of one, that the others lack.
    // No other node can have appended: the write byte is held exclusively.
    for (int i = 0; i < 3; ++i) {
      try {
        if (files[i]->length(kPlaceReviewLength, names[i]) > lengths[i]) {
          files[i]->truncate(lengths[i], kPlaceReviewLength, names[i]);
          // Cut back on the disk before the note goes.
          files[i]->sync(kPlaceReviewLength, names[i]);
        }
      } catch (const FileError&) {
        // The error being reported is the write's.
      }
    }
    clear_write_intent(*lock_);
    throw;
  }
  if (n > record_count_) record_count_ = static_cast<int16_t>(n);
}

void ReviewFiles::write_review(int n, const ReviewRecord& review) {
  require_open();
  check_record_number(n);
  WriteLockGuard guard(*lock_, true);
  write_unlocked(n, review);
}

int ReviewFiles::store_new_review(const ReviewRecord& review, int target_record) {
  require_open();
  WriteLockGuard guard(*lock_, true);
  // Another node may have stored or appended since the target was chosen;
  // and a short INDEX.QLD must not make a live review look free.
  repair_short_files(review_, index_, title_);
  record_count_ = count_from_length();
  int n = target_record;
  bool free = false;
  if (n >= 1 && n <= record_count_) {
    free = is_blank(read_record(index_, n, kIndexLen, kPlaceReadIndex, kIndexName));
  } else {
    free = n == record_count_ + 1 && n <= kMaxRecords;
  }
  if (!free) n = first_free_unlocked();
  if (n > kMaxRecords) {
    throw FileError(kErrBadRecordNumber, kPlaceRecordNumber, "the library is full");
  }
  write_unlocked(n, review);
  return n;
}

bool ReviewFiles::blank_review(int n, const ReviewRecord& shown) {
  require_open();
  check_record_number(n);
  WriteLockGuard guard(*lock_, true);
  record_count_ = count_from_length();
  if (n > record_count_) return false;
  const ReviewRecord now =
      review_from_bytes(read_record(review_, n, kReviewLen, kPlaceReadReview, kReviewName));
  if (now[kTitle] != fit(shown[kTitle], kEntryWidth[kTitle]) ||
      now[kReviewer] != fit(shown[kReviewer], kEntryWidth[kReviewer])) {
    return false;
  }
  write_unlocked(n, ReviewRecord());
  return true;
}

}  // namespace qlb
