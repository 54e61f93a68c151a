/*
 * Reads dates out of fixed character positions and compares them. A typed date is range-checked
 * before it is returned, while an index date is taken as it stands, so a damaged one yields odd
 * numbers rather than an error.
 */
#include "reading/date_check.hpp"

#include <string>
#include <tuple>

#include "library/layout.hpp"

namespace qlb {
namespace {

// Characters first..first+count-1 (from 1) as a number.
int digits_at(std::string_view text, std::size_t first, std::size_t count) {
  // Keeps substr from throwing on a short index date; the missing part counts as 0.
  if (first > text.size()) return 0;
  return static_cast<int>(number_value(text.substr(first - 1, count)));
}

}  // namespace

std::optional<SearchDate> check_date(std::string_view typed) {
  SearchDate date;
  if (typed.size() == 10) {
    // Characters 3 and 6 are the separators and are never looked at.
    date = {digits_at(typed, 1, 2), digits_at(typed, 4, 2), digits_at(typed, 7, 4)};
  } else if (typed.size() == 8) {
    date = {digits_at(typed, 1, 2), digits_at(typed, 3, 2), digits_at(typed, 5, 4)};
  } else {
    return std::nullopt;
  }
  // The month is checked first: it indexes month_lengths.
  if (date.month < 1 || date.month > 12) return std::nullopt;
  // February 29 passes in every year, leap or not.
  if (date.day < 1 || date.day > month_lengths[date.month]) return std::nullopt;
  if (date.year < kFirstSearchYear || date.year > kLastSearchYear) return std::nullopt;
  return date;
}

SearchDate index_day(std::string_view index_date) {
  return {digits_at(index_date, 1, 2), digits_at(index_date, 3, 2), digits_at(index_date, 5, 4)};
}

bool later_than(const SearchDate& day, const SearchDate& since) {
  // Year is compared first, then month, then day, so 01/05/2001 is later than 12/31/2000.
  return std::tie(day.year, day.month, day.day) > std::tie(since.year, since.month, since.day);
}

}  // namespace qlb
