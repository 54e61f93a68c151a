#include "sort/bulletin_renumber.hpp"

#include <algorithm>

#include "library/layout.hpp"

namespace qlb {

std::string renumber_bulletin(std::string latest, const std::vector<int>& new_number) {
  const size_t entries = std::min<size_t>(latest.size() / kBulletinLen, kBulletinEntries);
  const long old_count = static_cast<long>(new_number.size()) - 1;
  std::string kept;  // the whole entries that stay, renumbered, in order
  for (size_t e = 0; e < entries; ++e) {
    std::string entry = latest.substr(e * kBulletinLen, kBulletinLen);
    const long old = number_value(std::string_view(entry).substr(kLineTextLen, kRecordNumberLen));
    if (old >= 1 && old <= old_count) {
      const int n = new_number[static_cast<size_t>(old)];
      // A dropped review leaves the list, as a delete in the door takes it
      // out: left at its old number it would name an unrelated review.
      if (n == 0) continue;
      entry.replace(kLineTextLen, kRecordNumberLen, bulletin_number_field(n));
    }
    kept += entry;
  }
  while (kept.size() < entries * kBulletinLen) kept += free_bulletin_slot();
  latest.replace(0, kept.size(), kept);
  return latest;
}

}  // namespace qlb
