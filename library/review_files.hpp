// Record access to REVIEW.QLD, INDEX.QLD and TITLE.QLD for the door program,
// safe for several nodes at once (see library_lock.hpp). Every failure is
// thrown as FileError; nothing is cached between operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/journal.hpp"
#include "library/layout.hpp"
#include "library/library_lock.hpp"
#include "platform/data_dir.hpp"

namespace qlb {

// The largest record number and record count (16-bit record numbers).
constexpr int kMaxRecords = 32767;

// Record count for a REVIEW.QLD of `length` bytes: rounded to the nearest
// whole record, an exact half rounded up (the partial record is kept and
// reads blank-padded), capped at kMaxRecords.
int16_t record_count_for_length(long long length);

class ReviewFiles {
 public:
  ReviewFiles() = default;
  ~ReviewFiles();
  ReviewFiles(const ReviewFiles&) = delete;
  ReviewFiles& operator=(const ReviewFiles&) = delete;

  // Opens (creating when missing) the three files in `dir`, takes the shared
  // session lock (FileError 70 while QLB-SORT holds it), runs the library's
  // recovery (recovery.hpp) and sets record_count. On failure nothing stays
  // open. `dir` must outlive the open files.
  void open_review_files(const DataDir& dir);
  void close_review_files();
  bool is_open() const;

  // Re-reads record_count from REVIEW.QLD's length (rounded to nearest).
  // Called when an operation starts, so reviews of other nodes appear.
  int16_t refresh_record_count();
  int16_t record_count() const { return record_count_; }

  // REQUIRES: 1 <= n <= kMaxRecords (else FileError 63). A read past the end
  // of a file gives a blank record; a partial record is padded with blanks.
  // A record that cannot be a review (layout.hpp: can_be_review), and an
  // INDEX or TITLE record with a byte the door never writes, read as blanks.
  ReviewRecord load_review(int n);
  IndexRecord read_index_record(int n);
  std::string read_title_record(int n);  // 60 bytes
  // Titles of records first..first+count-1 in one read (past end: blank).
  std::vector<std::string> read_title_set(int first, int count);
  // Calls `visit(n, record)` for n = 1..record_count in order, reading
  // INDEX.QLD in large blocks; stops early when visit returns false.
  void scan_index(const std::function<bool(int, const IndexRecord&)>& visit);
  // First record whose index record is 11 blanks and whose review record
  // holds no review, else record_count + 1.
  int first_free_record();

  // Writes the three records of n (REVIEW, INDEX, TITLE, in that order) under
  // the exclusive write lock, through the journal (journal.hpp): durable
  // when it returns; after a failure the journal keeps the write for the
  // recovery.
  void write_review(int n, const ReviewRecord& review);
  // Under the exclusive write lock: writes at target_record when it is still
  // free (no review in it, or one past the end), else at the next free
  // record; returns the record number actually written.
  // FileError 63 when all 32767 records are in use.
  int store_new_review(const ReviewRecord& review, int target_record);
  // Under the write lock: blanks record n only when it still holds the review
  // the caller confirmed (same title and reviewer as `shown`); returns false
  // and writes nothing otherwise.
  bool blank_review(int n, const ReviewRecord& shown);

  // The directory of the open files (REQUIRES: is_open()).
  const DataDir& dir() const { return *dir_; }

 private:
  const DataDir* dir_ = nullptr;
  File review_;
  File index_;
  File title_;
  int16_t record_count_ = 0;
  std::unique_ptr<LibraryLock> lock_;
  Journal journal_;

  void require_open() const;
  void close_quietly();
  void take_session();
  int16_t count_from_length();
  int first_free_unlocked();
  bool holds_no_review(int n);
  void write_unlocked(int n, const ReviewRecord& review);
};

}  // namespace qlb
