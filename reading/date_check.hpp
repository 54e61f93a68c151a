// The "search from" date of Read Subject Reviews: typed as MM-DD-YYYY with
// any separators (10 characters) or as MMDDYYYY (8 characters).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qlb {

// Days of months 1..12 (index 0 unused); February always has 29.
constexpr std::array<int, 13> month_lengths = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kFirstSearchYear = 1980;
constexpr int kLastSearchYear = 2138;

struct SearchDate {
  int month = 0;
  int day = 0;
  int year = 0;
};

// The day a typed date names, or nothing when it is not a valid date: a
// length other than 8 or 10, a month outside 1..12, a day outside
// 1..month_lengths[month], a year outside 1980..2138. Month, day and year
// are each read as a number (leading blanks skipped, reading stops at a
// non-digit).
std::optional<SearchDate> check_date(std::string_view typed);

// The day of an index date "MMDDYYYY" (characters 1-2, 3-4, 5-8 as numbers).
SearchDate index_day(std::string_view index_date);

// True when `day` is strictly later than `since`.
bool later_than(const SearchDate& day, const SearchDate& since);

}  // namespace qlb
