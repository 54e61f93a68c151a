#include "sort/library_check.hpp"

#include <algorithm>
#include <string_view>

#include "library/file_io.hpp"
#include "library/layout.hpp"

namespace qlb {

namespace {
// Records read at a time: about 256 KiB of REVIEW.QLD.
constexpr int kCheckRecords = 212;
}  // namespace

bool index_agrees(std::string_view index, std::string_view review) {
  if (!can_be_review(review)) return index == derived_index(review);
  return !holds_control_byte(index) && is_blank(index) == is_blank(review);
}

std::string rewritten_index(std::string_view index, std::string_view review) {
  return index_agrees(index, review) ? std::string(index) : derived_index(review);
}

LibraryCheck check_library(const File& review, const File& index, const File& title, int count) {
  LibraryCheck check;
  check.titles.reserve(static_cast<size_t>(count) * kTitleLen);
  for (int first = 1; first <= count; first += kCheckRecords) {
    const int in_block = std::min(kCheckRecords, count - first + 1);
    const std::string reviews = read_records(review, kReviewFile, first, in_block);
    const std::string indexes = read_records(index, kIndexFile, first, in_block);
    const std::string titles = read_records(title, kTitleFile, first, in_block);
    for (int i = 0; i < in_block; ++i) {
      const std::string_view r =
          std::string_view(reviews).substr(static_cast<size_t>(i) * kReviewLen, kReviewLen);
      const std::string t = derived_title(r);
      const std::string_view x =
          std::string_view(indexes).substr(static_cast<size_t>(i) * kIndexLen, kIndexLen);
      if (!is_blank(r) && !can_be_review(r)) check.not_reviews.push_back(first + i);
      if (std::string_view(titles).substr(static_cast<size_t>(i) * kTitleLen, kTitleLen) != t ||
          !index_agrees(x, r)) {
        ++check.mismatched;
      }
      check.titles += t;
    }
  }
  return check;
}

}  // namespace qlb
