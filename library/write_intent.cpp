#include "library/write_intent.hpp"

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

// INDEX and TITLE of record n derived again from REVIEW record `bytes`.
void rederive(File& index, File& title, int n, const std::string& bytes) {
  const ReviewRecord r = review_from_bytes(bytes);
  pwrite_record(index, n, index_bytes(index_from_review(r)), kPlaceWriteIndex, kIndexName);
  pwrite_record(title, n, title_bytes(r), kPlaceWriteTitle, kTitleName);
}

// The note is synced each time it changes: noted before any record write
// can reach the disk, cleared only after all three have.
void write_note(LibraryLock& lock, const std::string& text) {
  File& file = lock.file();
  const bool grows = file.length(kPlaceOpenLock, kLockFileName) <
                     kIntentOffset + static_cast<int64_t>(kIntentLen);
  file.write_at(text.data(), kIntentLen, kIntentOffset, kPlaceOpenLock, kLockFileName);
  if (grows) {
    file.sync(kPlaceOpenLock, kLockFileName);
  } else {
    file.sync_data(kPlaceOpenLock, kLockFileName);
  }
}

}  // namespace

void note_write_intent(LibraryLock& lock, int n) {
  write_note(lock, bulletin_number_field(n) + " ");
}

void clear_write_intent(LibraryLock& lock) { write_note(lock, std::string(kIntentLen, ' ')); }

void finish_interrupted_write(LibraryLock& lock, File& review, File& index, File& title) {
  const int n = pending_record(lock);
  if (n < 1 || n > kMaxRecords) return;
  const int count = record_count_for_length(review.length(kPlaceReviewLength, kReviewName));
  if (n <= count) {
    // REVIEW.QLD holds record n, old or new: make INDEX and TITLE match it.
    std::string bytes(kReviewLen, ' ');
    review.read_at(bytes.data(), bytes.size(), static_cast<int64_t>(n - 1) * kReviewLen,
                   kPlaceReadReview, kReviewName);
    rederive(index, title, n, bytes);
  }
  // An append that never reached REVIEW.QLD leaves nothing in the others.
  cut_to(index, static_cast<int64_t>(count) * kIndexLen, kPlaceWriteIndex, kIndexName);
  cut_to(title, static_cast<int64_t>(count) * kTitleLen, kPlaceWriteTitle, kTitleName);
  // What the note stood for is durable before it goes: REVIEW too, whose
  // write a killed door may have left in the page cache only.
  review.sync(kPlaceWriteReview, kReviewName);
  index.sync(kPlaceWriteIndex, kIndexName);
  title.sync(kPlaceWriteTitle, kTitleName);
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
  index.sync(kPlaceWriteIndex, kIndexName);
  title.sync(kPlaceWriteTitle, kTitleName);
  return count - static_cast<int>(from) + 1;
}

std::vector<int> mismatched_records(File& review, File& index, File& title, int count) {
  constexpr int kBlock = 64;  // records read at a time
  std::vector<int> found;
  std::string reviews, indexes, titles;
  for (int first = 1; first <= count; first += kBlock) {
    const int in_block = std::min(kBlock, count - first + 1);
    const int64_t at = first - 1;
    reviews.assign(static_cast<size_t>(in_block) * kReviewLen, ' ');
    indexes.assign(static_cast<size_t>(in_block) * kIndexLen, ' ');
    titles.assign(static_cast<size_t>(in_block) * kTitleLen, ' ');
    review.read_at(reviews.data(), reviews.size(), at * kReviewLen, kPlaceReadReview, kReviewName);
    index.read_at(indexes.data(), indexes.size(), at * kIndexLen, kPlaceReadIndex, kIndexName);
    title.read_at(titles.data(), titles.size(), at * kTitleLen, kPlaceReadTitle, kTitleName);
    for (int i = 0; i < in_block; ++i) {
      const std::string_view r =
          std::string_view(reviews).substr(static_cast<size_t>(i) * kReviewLen, kReviewLen);
      const std::string_view x = std::string_view(indexes).substr(i * kIndexLen, kIndexLen);
      const std::string_view t = std::string_view(titles).substr(i * kTitleLen, kTitleLen);
      if (t != title_bytes(review_from_bytes(r)) || is_blank(x) != is_blank(r)) {
        found.push_back(first + i);
      }
    }
  }
  return found;
}

void rederive_records(File& review, File& index, File& title, const std::vector<int>& records) {
  if (records.empty()) return;
  std::string bytes;
  for (int n : records) {
    bytes.assign(kReviewLen, ' ');
    review.read_at(bytes.data(), bytes.size(), static_cast<int64_t>(n - 1) * kReviewLen,
                   kPlaceReadReview, kReviewName);
    rederive(index, title, n, bytes);
  }
  index.sync(kPlaceWriteIndex, kIndexName);
  title.sync(kPlaceWriteTitle, kTitleName);
}

void finish_interrupted_write(LibraryLock& lock, const DataDir& dir) {
  if (pending_record(lock) < 1) return;
  File review = open_data_file(dir, kReviewName, kPlaceOpenReview);
  File index = open_data_file(dir, kIndexName, kPlaceOpenIndex);
  File title = open_data_file(dir, kTitleName, kPlaceOpenTitle);
  finish_interrupted_write(lock, review, index, title);
}

}  // namespace qlb
