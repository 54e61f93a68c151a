#include "library/review_files.hpp"

#include <algorithm>
#include <optional>

#include "library/commit.hpp"
#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/library_lock.hpp"
#include "library/recovery.hpp"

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

// An INDEX or TITLE record as the door reads it: blanks when it holds a
// byte the door never writes (zeros a lost write left).
std::string readable(std::string text) {
  if (holds_control_byte(text)) text.assign(text.size(), ' ');
  return text;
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
  journal_ = Journal();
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
    {
      WriteLockGuard guard(*lock_, true);
      recover_library(dir);
    }
    // Opened after any roll-forward, so the descriptors name the new files.
    review_ = open_data_file(dir, kReviewName, kPlaceOpenReview);
    index_ = open_data_file(dir, kIndexName, kPlaceOpenIndex);
    title_ = open_data_file(dir, kTitleName, kPlaceOpenTitle);
    journal_ = Journal(dir);
    // New names are durable before anything written into them is trusted.
    if (made) dir.sync(kPlaceSyncRecord);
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
        if (commit_exists()) {
          WriteLockGuard guard(*lock_, true);
          recover_library(dir);
        }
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
  journal_ = Journal();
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
  return review_from_bytes(readable_review(read_record(review_, kReviewFile, n)));
}

IndexRecord ReviewFiles::read_index_record(int n) {
  require_open();
  check_record_number(n);
  WriteLockGuard guard(*lock_, false);
  return index_from_bytes(readable(read_record(index_, kIndexFile, n)));
}

std::string ReviewFiles::read_title_record(int n) {
  require_open();
  check_record_number(n);
  WriteLockGuard guard(*lock_, false);
  return readable(read_record(title_, kTitleFile, n));
}

std::vector<std::string> ReviewFiles::read_title_set(int first, int count) {
  require_open();
  check_record_number(first);
  std::vector<std::string> titles;
  if (count <= 0) return titles;
  std::string buf;
  {
    WriteLockGuard guard(*lock_, false);
    buf = read_records(title_, kTitleFile, first, count);
  }
  titles.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) titles.push_back(readable(buf.substr(i * kTitleLen, kTitleLen)));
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
      block = read_records(index_, kIndexFile, first, in_block);
    }
    for (int i = 0; i < in_block; ++i) {
      if (!visit(first + i, index_from_bytes(readable(block.substr(i * kIndexLen, kIndexLen))))) {
        return;
      }
    }
  }
}

bool ReviewFiles::holds_no_review(int n) {
  const std::string bytes = read_record(review_, kReviewFile, n);
  return is_blank(bytes) || !can_be_review(bytes);
}

int ReviewFiles::first_free_unlocked() {
  const int count = record_count_;
  std::string block;
  for (int first = 1; first <= count; first += kScanRecords) {
    const int in_block = std::min(kScanRecords, count - first + 1);
    block = read_records(index_, kIndexFile, first, in_block);
    for (int i = 0; i < in_block; ++i) {
      // A blank index record is a candidate; its review record decides, so
      // a live review whose index record was lost is never overwritten.
      if (is_blank(readable(block.substr(i * kIndexLen, kIndexLen))) &&
          holds_no_review(first + i)) {
        return first + i;
      }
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
  // A journal entry left by a write that failed, here or on another node,
  // or INDEX.QLD or TITLE.QLD cut short: the recovery runs first, so this
  // entry never replaces one that is still owed.
  const int64_t count = record_count_for_length(review_.length(kPlaceReviewLength, kReviewName));
  if (journal_.pending() || index_.length(kPlaceReadIndex, kIndexName) < count * kIndexLen ||
      title_.length(kPlaceReadTitle, kTitleName) < count * kTitleLen) {
    recover_library(*dir_);
  }
  const std::string bytes[3] = {review_bytes(review), index_bytes(index_from_review(review)),
                                title_bytes(review)};
  File* const files[3] = {&review_, &index_, &title_};
  JournalEntry entry;
  for (int i = 0; i < 3; ++i) {
    const RecordFile& kind = *kRecordFiles[i];
    entry.push_back(record_write(*files[i], kind.code, n, bytes[i], kind.write_place, kind.name));
  }
  write_through_journal(journal_, entry, [&](char code) -> File& {
    return code == 'R' ? review_ : code == 'I' ? index_ : title_;
  });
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
  // Another node may have stored or appended since the target was chosen.
  record_count_ = count_from_length();
  int n = target_record;
  bool free = false;
  if (n >= 1 && n <= record_count_) {
    free = holds_no_review(n);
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
  const ReviewRecord now = review_from_bytes(readable_review(read_record(review_, kReviewFile, n)));
  if (now[kTitle] != fit(shown[kTitle], kEntryWidth[kTitle]) ||
      now[kReviewer] != fit(shown[kReviewer], kEntryWidth[kReviewer])) {
    return false;
  }
  write_unlocked(n, ReviewRecord());
  return true;
}

}  // namespace qlb
