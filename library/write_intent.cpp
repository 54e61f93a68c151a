#include "library/write_intent.hpp"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/layout.hpp"
#include "library/review_files.hpp"

namespace qlb {
namespace {

// Where QLB.LCK holds the pending record number: six characters, blanks when
// none. Bytes 0 and 1 of the file are the lock bytes (locks, not contents).
constexpr off_t kIntentOffset = 16;
constexpr size_t kIntentLen = 6;

int pending_record(LibraryLock& lock) {
  char buf[kIntentLen] = {};
  const size_t got =
      pread_full(lock.fd(), buf, kIntentLen, kIntentOffset, kPlaceOpenLock, kLockFileName);
  return static_cast<int>(number_value(std::string_view(buf, got)));
}

void cut_to(int fd, off_t length, int place, const char* name) {
  if (file_length(fd, place, name) > length && ::ftruncate(fd, length) != 0)
    throw_file_error(errno, place, name);
}

// INDEX and TITLE of record n derived again from REVIEW record `bytes`.
void rederive(int index_fd, int title_fd, int n, const std::string& bytes) {
  const ReviewRecord r = review_from_bytes(bytes);
  pwrite_record(index_fd, n, index_bytes(index_from_review(r)), kPlaceWriteIndex, kIndexName);
  pwrite_record(title_fd, n, title_bytes(r), kPlaceWriteTitle, kTitleName);
}

// The note is synced each time it changes: noted before any record write
// can reach the disk, cleared only after all three have.
void write_note(LibraryLock& lock, const std::string& text) {
  const bool grows = file_length(lock.fd(), kPlaceOpenLock, kLockFileName) <
                     kIntentOffset + static_cast<off_t>(kIntentLen);
  pwrite_full(lock.fd(), text.data(), kIntentLen, kIntentOffset, kPlaceOpenLock, kLockFileName);
  if (grows) {
    sync_fd(lock.fd(), kPlaceOpenLock, kLockFileName);
  } else {
    sync_data(lock.fd(), kPlaceOpenLock, kLockFileName);
  }
}

}  // namespace

void note_write_intent(LibraryLock& lock, int n) {
  write_note(lock, bulletin_number_field(n) + " ");
}

void clear_write_intent(LibraryLock& lock) { write_note(lock, std::string(kIntentLen, ' ')); }

void finish_interrupted_write(LibraryLock& lock, int review_fd, int index_fd, int title_fd) {
  const int n = pending_record(lock);
  if (n < 1 || n > kMaxRecords) return;
  const int count =
      record_count_for_length(file_length(review_fd, kPlaceReviewLength, kReviewName));
  if (n <= count) {
    // REVIEW.QLD holds record n, old or new: make INDEX and TITLE match it.
    std::string bytes(kReviewLen, ' ');
    pread_full(review_fd, bytes.data(), bytes.size(), static_cast<off_t>(n - 1) * kReviewLen,
               kPlaceReadReview, kReviewName);
    rederive(index_fd, title_fd, n, bytes);
  }
  // An append that never reached REVIEW.QLD leaves nothing in the others.
  cut_to(index_fd, static_cast<off_t>(count) * kIndexLen, kPlaceWriteIndex, kIndexName);
  cut_to(title_fd, static_cast<off_t>(count) * kTitleLen, kPlaceWriteTitle, kTitleName);
  // What the note stood for is durable before it goes: REVIEW too, whose
  // write a killed door may have left in the page cache only.
  sync_fd(review_fd, kPlaceWriteReview, kReviewName);
  sync_fd(index_fd, kPlaceWriteIndex, kIndexName);
  sync_fd(title_fd, kPlaceWriteTitle, kTitleName);
  clear_write_intent(lock);
}

int repair_short_files(int review_fd, int index_fd, int title_fd) {
  const int count =
      record_count_for_length(file_length(review_fd, kPlaceReviewLength, kReviewName));
  const off_t index_have = file_length(index_fd, kPlaceReadIndex, kIndexName) / kIndexLen;
  const off_t title_have = file_length(title_fd, kPlaceReadTitle, kTitleName) / kTitleLen;
  const off_t from = std::min(index_have, title_have) + 1;
  if (from > count) return 0;
  std::string index_tail, title_tail, bytes(kReviewLen, ' ');
  for (off_t n = from; n <= count; ++n) {
    bytes.assign(kReviewLen, ' ');  // a cut last record reads blank-padded
    pread_full(review_fd, bytes.data(), bytes.size(), (n - 1) * kReviewLen, kPlaceReadReview,
               kReviewName);
    const ReviewRecord r = review_from_bytes(bytes);
    if (n > index_have) index_tail += index_bytes(index_from_review(r));
    if (n > title_have) title_tail += title_bytes(r);
  }
  // Written from the last whole record on: a cut record after it is replaced.
  pwrite_full(index_fd, index_tail.data(), index_tail.size(), index_have * kIndexLen,
              kPlaceWriteIndex, kIndexName);
  pwrite_full(title_fd, title_tail.data(), title_tail.size(), title_have * kTitleLen,
              kPlaceWriteTitle, kTitleName);
  sync_fd(index_fd, kPlaceWriteIndex, kIndexName);
  sync_fd(title_fd, kPlaceWriteTitle, kTitleName);
  return count - static_cast<int>(from) + 1;
}

std::vector<int> mismatched_records(int review_fd, int index_fd, int title_fd, int count) {
  constexpr int kBlock = 64;  // records read at a time
  std::vector<int> found;
  std::string reviews, indexes, titles;
  for (int first = 1; first <= count; first += kBlock) {
    const int in_block = std::min(kBlock, count - first + 1);
    const off_t at = first - 1;
    reviews.assign(static_cast<size_t>(in_block) * kReviewLen, ' ');
    indexes.assign(static_cast<size_t>(in_block) * kIndexLen, ' ');
    titles.assign(static_cast<size_t>(in_block) * kTitleLen, ' ');
    pread_full(review_fd, reviews.data(), reviews.size(), at * kReviewLen, kPlaceReadReview,
               kReviewName);
    pread_full(index_fd, indexes.data(), indexes.size(), at * kIndexLen, kPlaceReadIndex,
               kIndexName);
    pread_full(title_fd, titles.data(), titles.size(), at * kTitleLen, kPlaceReadTitle,
               kTitleName);
    for (int i = 0; i < in_block; ++i) {
      const std::string_view review =
          std::string_view(reviews).substr(static_cast<size_t>(i) * kReviewLen, kReviewLen);
      const std::string_view index = std::string_view(indexes).substr(i * kIndexLen, kIndexLen);
      const std::string_view title = std::string_view(titles).substr(i * kTitleLen, kTitleLen);
      if (title != title_bytes(review_from_bytes(review)) || is_blank(index) != is_blank(review)) {
        found.push_back(first + i);
      }
    }
  }
  return found;
}

void rederive_records(int review_fd, int index_fd, int title_fd, const std::vector<int>& records) {
  if (records.empty()) return;
  std::string bytes;
  for (int n : records) {
    bytes.assign(kReviewLen, ' ');
    pread_full(review_fd, bytes.data(), bytes.size(), static_cast<off_t>(n - 1) * kReviewLen,
               kPlaceReadReview, kReviewName);
    rederive(index_fd, title_fd, n, bytes);
  }
  sync_fd(index_fd, kPlaceWriteIndex, kIndexName);
  sync_fd(title_fd, kPlaceWriteTitle, kTitleName);
}

void finish_interrupted_write(LibraryLock& lock, const std::string& dir) {
  if (pending_record(lock) < 1) return;
  UniqueFd review = open_data_file(path_in(dir, kReviewName), kPlaceOpenReview);
  UniqueFd index = open_data_file(path_in(dir, kIndexName), kPlaceOpenIndex);
  UniqueFd title = open_data_file(path_in(dir, kTitleName), kPlaceOpenTitle);
  finish_interrupted_write(lock, review.get(), index.get(), title.get());
}

}  // namespace qlb
