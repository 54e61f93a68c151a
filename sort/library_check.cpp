#include "sort/library_check.hpp"

#include <algorithm>
#include <string_view>

#include "library/file_io.hpp"
#include "library/layout.hpp"

namespace qlb {

namespace {
// Records read at a time: about 64 KiB of REVIEW.QLD, as the door reads
// INDEX.QLD. Larger blocks save few calls and cost fresh pages, which are
// dear on some machines (a virtual one: about 10 us each).
constexpr int kCheckRecords = 53;
}  // namespace

bool index_agrees(std::string_view index, std::string_view review) {
  if (!can_be_review(review)) return index == derived_index(review);
  return !holds_control_byte(index) && is_blank(index) == is_blank(review);
}

std::string rewritten_index(std::string_view index, std::string_view review) {
  return index_agrees(index, review) ? std::string(index) : derived_index(review);
}

LibraryCheck check_library(const File& review, const File& index, const File& title, int count,
                           std::string& reviews) {
  LibraryCheck check;
  check.titles.reserve(static_cast<size_t>(count) * kTitleLen);
  check.indexes.reserve(static_cast<size_t>(count) * kIndexLen);
  std::string indexes, titles;  // one block of each, reused
  for (int first = 1; first <= count; first += kCheckRecords) {
    const int in_block = std::min(kCheckRecords, count - first + 1);
    read_records_into(reviews, review, kReviewFile, first, in_block);
    read_records_into(indexes, index, kIndexFile, first, in_block);
    read_records_into(titles, title, kTitleFile, first, in_block);
    for (int i = 0; i < in_block; ++i) {
      const auto at = static_cast<size_t>(i);
      const std::string_view r = std::string_view(reviews).substr(at * kReviewLen, kReviewLen);
      const std::string_view x = std::string_view(indexes).substr(at * kIndexLen, kIndexLen);
      const std::string_view t = std::string_view(titles).substr(at * kTitleLen, kTitleLen);
      const size_t title_at = check.titles.size();
      if (can_be_review(r)) {
        // The title field is the TITLE record: taken in place.
        check.titles.append(r.substr(entry_offset(kTitle), kTitleLen));
      } else {
        if (!is_blank(r)) check.not_reviews.push_back(first + i);
        check.titles += derived_title(r);
      }
      const bool index_kept = index_agrees(x, r);
      if (index_kept) {
        check.indexes.append(x);
      } else {
        check.indexes += derived_index(r);
      }
      if (!index_kept || std::string_view(check.titles).substr(title_at) != t) ++check.mismatched;
    }
  }
  return check;
}

}  // namespace qlb
