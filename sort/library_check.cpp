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
  // INDEX.QLD and TITLE.QLD are read whole, straight into the records the
  // rewrite writes; each record that disagrees with its review is then
  // replaced in place.
  LibraryCheck check;
  check.indexes = read_records(index, kIndexFile, 1, count);
  check.titles = read_records(title, kTitleFile, 1, count);
  for (int first = 1; first <= count; first += kCheckRecords) {
    const int in_block = std::min(kCheckRecords, count - first + 1);
    read_records_into(reviews, review, kReviewFile, first, in_block);
    for (int i = 0; i < in_block; ++i) {
      const std::string_view r =
          std::string_view(reviews).substr(static_cast<size_t>(i) * kReviewLen, kReviewLen);
      const auto n = static_cast<size_t>(first - 1 + i);
      // The title field of a review is its TITLE record.
      std::string derived;
      std::string_view t;
      if (can_be_review(r)) {
        t = r.substr(entry_offset(kTitle), kTitleLen);
      } else {
        if (!is_blank(r)) check.not_reviews.push_back(first + i);
        derived = derived_title(r);
        t = derived;
      }
      bool agrees = true;
      if (std::string_view(check.titles).substr(n * kTitleLen, kTitleLen) != t) {
        check.titles.replace(n * kTitleLen, kTitleLen, t);
        agrees = false;
      }
      if (!index_agrees(std::string_view(check.indexes).substr(n * kIndexLen, kIndexLen), r)) {
        check.indexes.replace(n * kIndexLen, kIndexLen, derived_index(r));
        agrees = false;
      }
      if (!agrees) ++check.mismatched;
    }
  }
  return check;
}

}  // namespace qlb
