#include "library/write_intent.hpp"

#include <algorithm>

#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/layout.hpp"
#include "library/review_files.hpp"

namespace qlb {
namespace {

// Where QLB.LCK holds the pending record number: six characters, blanks when
// none. Bytes 0 and 1 of the file are the lock bytes (locks, not contents).
constexpr int64_t kIntentOffset = 16;
constexpr size_t kIntentLen = 6;

int pending_record(LibraryLock& lock) {
  char buf[kIntentLen] = {};
  const size_t got =
      lock.file().read_at(buf, kIntentLen, kIntentOffset, kPlaceOpenLock, kLockFileName);
  return static_cast<int>(number_value(std::string_view(buf, got)));
}

void cut_to(File& file, int64_t length, int place, const char* name) {
  if (file.length(place, name) > length) file.truncate(length, place, name);
}

}  // namespace

void note_write_intent(LibraryLock& lock, int n) {
  const std::string text = bulletin_number_field(n) + " ";
  lock.file().write_at(text.data(), kIntentLen, kIntentOffset, kPlaceOpenLock, kLockFileName);
}

void clear_write_intent(LibraryLock& lock) {
  const std::string blanks(kIntentLen, ' ');
  lock.file().write_at(blanks.data(), kIntentLen, kIntentOffset, kPlaceOpenLock, kLockFileName);
}

void finish_interrupted_write(LibraryLock& lock, File& review, File& index, File& title) {
  const int n = pending_record(lock);
  if (n < 1 || n > kMaxRecords) return;
  const int count = record_count_for_length(review.length(kPlaceReviewLength, kReviewName));
  if (n <= count) {
    // REVIEW.QLD holds record n, old or new: make INDEX and TITLE match it.
    std::string bytes(kReviewLen, ' ');
    review.read_at(bytes.data(), bytes.size(), static_cast<int64_t>(n - 1) * kReviewLen,
                   kPlaceReadReview, kReviewName);
    const ReviewRecord r = review_from_bytes(bytes);
    pwrite_record(index, n, index_bytes(index_from_review(r)), kPlaceWriteIndex, kIndexName);
    pwrite_record(title, n, title_bytes(r), kPlaceWriteTitle, kTitleName);
  }
  // An append that never reached REVIEW.QLD leaves nothing in the others.
  cut_to(index, static_cast<int64_t>(count) * kIndexLen, kPlaceWriteIndex, kIndexName);
  cut_to(title, static_cast<int64_t>(count) * kTitleLen, kPlaceWriteTitle, kTitleName);
  clear_write_intent(lock);
}

int repair_short_files(File& review, File& index, File& title) {
  const int count = record_count_for_length(review.length(kPlaceReviewLength, kReviewName));
  const int64_t index_have = index.length(kPlaceReadIndex, kIndexName) / kIndexLen;
  const int64_t title_have = title.length(kPlaceReadTitle, kTitleName) / kTitleLen;
  const int64_t from = std::min(index_have, title_have) + 1;
  if (from > count) return 0;
  std::string index_tail, title_tail, bytes(kReviewLen, ' ');
  for (int64_t n = from; n <= count; ++n) {
    bytes.assign(kReviewLen, ' ');  // a cut last record reads blank-padded
    review.read_at(bytes.data(), bytes.size(), (n - 1) * kReviewLen, kPlaceReadReview, kReviewName);
    const ReviewRecord r = review_from_bytes(bytes);
    if (n > index_have) index_tail += index_bytes(index_from_review(r));
    if (n > title_have) title_tail += title_bytes(r);
  }
  // Written from the last whole record on: a cut record after it is replaced.
  index.write_at(index_tail.data(), index_tail.size(), index_have * kIndexLen, kPlaceWriteIndex,
                 kIndexName);
  title.write_at(title_tail.data(), title_tail.size(), title_have * kTitleLen, kPlaceWriteTitle,
                 kTitleName);
  return count - static_cast<int>(from) + 1;
}

void finish_interrupted_write(LibraryLock& lock, const DataDir& dir) {
  if (pending_record(lock) < 1) return;
  File review = open_data_file(dir, kReviewName, kPlaceOpenReview);
  File index = open_data_file(dir, kIndexName, kPlaceOpenIndex);
  File title = open_data_file(dir, kTitleName, kPlaceOpenTitle);
  finish_interrupted_write(lock, review, index, title);
}

}  // namespace qlb
