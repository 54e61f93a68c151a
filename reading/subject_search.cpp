/*
 * Scans the review index for records that fit the search held in the door's state, and words the
 * message for an empty result. The record numbers found go into that same state, and the count is
 * returned.
 */
#include "reading/subject_search.hpp"

#include "door/errors.hpp"
#include "door/subjects.hpp"

namespace qlb {

bool index_matches(const IndexRecord& r, const SearchState& search) {
  if (number_value(r.subject) != search.subject) return false;
  if (search.type != kAllTypes && number_value(r.book_type) != search.type) return false;
  // Without a date the month, day and year in the search are not used.
  if (search.date.empty()) return true;
  // Strictly later: a review dated on the typed day itself is left out.
  return later_than(index_day(r.index_date), {search.month, search.day, search.year});
}

int find_matches(Door& d) {
  SearchState& s = d.search;
  int found = 0;
  guarded(d, [&] {
    found = 0;  // a retried scan starts over
    s.matches.fill(0);
    d.files.scan_index([&](int n, const IndexRecord& r) {
      if (!index_matches(r, s)) return true;
      // Matches are stored from slot 1, so the valid ones are 1 to found.
      s.matches[++found] = static_cast<int16_t>(n);
      // Returning false ends the scan once the limit is reached.
      return found < kMatchLimit;
    });
  });
  return found;
}

std::vector<Piece> nothing_found_line(const Door& d) {
  const SearchState& s = d.search;
  const std::string subject = shown(subject_name(d, s.subject));
  // A date takes precedence, so this wording leaves out the type even if one was chosen.
  if (!s.date.empty()) {
    return {{"There have been no new "}, {subject, 7}, {" reviews since "}, {shown(s.date), 7}};
  }
  if (s.type == kAllTypes) return {{"There are no reviews for "}, {subject, 7}};
  return {{"There are no reviews for "}, {subject, 7}, {" that are "}, {type_name(s.type), 7}};
}

}  // namespace qlb
