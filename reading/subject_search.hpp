// The search of Read Subject Reviews: a scan of INDEX.QLD for the records of
// one subject, type and date range, collected into the match list.
#pragma once

#include <vector>

#include "door/door.hpp"
#include "door/output.hpp"
#include "reading/date_check.hpp"

namespace qlb {

// The type choice that matches every type.
constexpr int kAllTypes = 4;
// The scan stops once this many matches are in the list; the message then
// names the list's size.
constexpr int kMatchLimit = kMatchListSize - 1;

// True when index record `r` matches the search: subject value S, type value
// T (any when T is kAllTypes) and, when a date was given, an entry date
// strictly later than it. A blank record (subject value 0) never matches.
bool index_matches(const IndexRecord& r, const SearchState& search);

// Scans INDEX.QLD from record 1 to record_count and fills the match list of
// d.search from place 1; stops after kMatchLimit matches. Returns the number
// of matches.
int find_matches(Door& d);

// The centred "nothing found" line for the search in d.search.
std::vector<Piece> nothing_found_line(const Door& d);

}  // namespace qlb
