#include "sort/title_order.hpp"

#include <algorithm>
#include <cstring>

#include "library/layout.hpp"

namespace qlb {

namespace {

// Unsigned byte order over the whole field, as memcmp compares.
bool title_less(std::string_view titles, int a, int b) {
  return std::memcmp(titles.data() + static_cast<size_t>(a) * kTitleLen,
                     titles.data() + static_cast<size_t>(b) * kTitleLen, kTitleLen) < 0;
}

}  // namespace

TitleOrder order_by_title(std::string_view titles) {
  const int count = static_cast<int>(titles.size() / kTitleLen);
  auto title = [&](int i) { return titles.substr(static_cast<size_t>(i) * kTitleLen, kTitleLen); };

  std::vector<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  auto less = [&](int a, int b) { return title_less(titles, a, b); };

  TitleOrder result;
  // Stable, so equal titles keep their old order: the same order that an
  // exchange sort of neighbours reaches, which never swaps equal titles.
  const bool in_order = std::is_sorted(order.begin(), order.end(), less);
  if (!in_order) std::stable_sort(order.begin(), order.end(), less);

  bool any_blank = false;
  result.kept.reserve(count);
  for (int i : order) {
    if (is_blank(title(i))) {
      any_blank = true;
    } else {
      result.kept.push_back(i + 1);
    }
  }
  result.already_compact = in_order && !any_blank;
  return result;
}

std::vector<int> new_numbers(const std::vector<int>& kept, int count) {
  std::vector<int> result(static_cast<size_t>(count) + 1, 0);
  for (size_t n = 0; n < kept.size(); ++n) result[kept[n]] = static_cast<int>(n + 1);
  return result;
}

}  // namespace qlb
