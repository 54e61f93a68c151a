#include "sort/bulletin_renumber.hpp"

#include <algorithm>

#include "library/layout.hpp"

namespace qlb {

std::string renumber_bulletin(std::string latest, const std::vector<int>& new_number) {
  const size_t entries = std::min<size_t>(latest.size() / kBulletinLen, kBulletinEntries);
  for (size_t e = 0; e < entries; ++e) {
    const size_t field = e * kBulletinLen + kLineTextLen;
    const long old = number_value(std::string_view(latest).substr(field, kRecordNumberLen));
    if (old < 1 || old >= static_cast<long>(new_number.size())) continue;
    const int n = new_number[static_cast<size_t>(old)];
    if (n == 0) continue;
    latest.replace(field, kRecordNumberLen, bulletin_number_field(n));
  }
  return latest;
}

}  // namespace qlb
