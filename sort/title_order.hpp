// The new order of the reviews: ascending by title, the 60 bytes compared as
// unsigned character codes, trailing blanks included; reviews with equal
// titles keep their old relative order. Reviews whose title is 60 blanks
// (deleted reviews) are dropped.
#pragma once

#include <string_view>
#include <vector>

namespace qlb {

struct TitleOrder {
  // True when the titles are already in order and none is blank: then the
  // data files are left exactly as they are.
  bool already_compact = false;
  // Old record numbers (from 1) of the kept reviews in their new order:
  // kept[n - 1] becomes record n.
  std::vector<int> kept;
};

// `titles` holds the titles of records 1..count, 60 bytes each, back to back.
// REQUIRES: titles.size() is a multiple of 60.
TitleOrder order_by_title(std::string_view titles);

// The new record number of every old one: result[old] for old = 1..count
// (result[0] unused), 0 for a dropped review.
std::vector<int> new_numbers(const std::vector<int>& kept, int count);

}  // namespace qlb
