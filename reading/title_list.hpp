// The title list of Read A Review: sets of twenty record numbers, each
// non-blank title shown with its record number.
#pragma once

#include <string>
#include <vector>

#include "door/door.hpp"

namespace qlb {

constexpr int kTitleSetSize = 20;

// One row of a set: a record number and its title as stored (60 bytes).
struct TitleRow {
  int record_number;
  std::string title;
};

// "  7: ", " 12: ", "100: ": the number with one leading blank and ": ",
// right-justified in 6; longer labels are used unchanged.
std::string title_label(int record_number);

// The rows of the set that starts at `first`: record numbers first..first+19
// not above record_count whose titles are not blank, in order. Reads
// TITLE.QLD once for the whole set.
std::vector<TitleRow> build_title_set(Door& d, int first);

// Clears the screen and shows the rows, then the answer prompt.
void show_title_set(Door& d, const std::vector<TitleRow>& rows);

}  // namespace qlb
