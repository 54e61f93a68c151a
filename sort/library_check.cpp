#include "sort/library_check.hpp"

#include <algorithm>
#include <string_view>

#include "library/file_io.hpp"
#include "library/layout.hpp"

namespace qlb {

bool index_agrees(std::string_view index, std::string_view review) {
  if (!can_be_review(review)) return index == derived_index(review);
  return !holds_control_byte(index) && is_blank(index) == is_blank(review);
}

std::string rewritten_index(std::string_view index, std::string_view review) {
  return index_agrees(index, review) ? std::string(index) : derived_index(review);
}

LibraryCheck check_library(const File& review, const File& index, const File& title, int count,
                           const CheckMemory& memory) {
  // INDEX.QLD and TITLE.QLD are read whole, straight into the records the
  // rewrite writes; each record that disagrees with its review is then
  // replaced in place.
  const auto records = static_cast<size_t>(count);
  read_records_to(memory.indexes, index, kIndexFile, 1, count);
  read_records_to(memory.titles, title, kTitleFile, 1, count);
  LibraryCheck check;
  check.indexes = std::string_view(memory.indexes, records * kIndexLen);
  check.titles = std::string_view(memory.titles, records * kTitleLen);
  for (int first = 1; first <= count; first += kCheckRecords) {
    const int in_block = std::min(kCheckRecords, count - first + 1);
    read_records_to(memory.block, review, kReviewFile, first, in_block);
    for (int i = 0; i < in_block; ++i) {
      const std::string_view r(memory.block + static_cast<size_t>(i) * kReviewLen, kReviewLen);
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
      char* title_at = memory.titles + n * kTitleLen;
      if (std::string_view(title_at, kTitleLen) != t) {
        std::copy(t.begin(), t.end(), title_at);
        agrees = false;
      }
      char* index_at = memory.indexes + n * kIndexLen;
      if (!index_agrees(std::string_view(index_at, kIndexLen), r)) {
        const std::string x = derived_index(r);
        std::copy(x.begin(), x.end(), index_at);
        agrees = false;
      }
      if (!agrees) ++check.mismatched;
    }
  }
  return check;
}

}  // namespace qlb
