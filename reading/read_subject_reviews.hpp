// Main-menu choice (2): the reviews of one subject, type and date range.
#pragma once

#include "door/door.hpp"

namespace qlb {

// One search per step: subject, type, date, the scan of INDEX.QLD, then the
// matches one at a time; the next search starts with record_count read
// afresh. Leaves only to the main menu.
Step read_subject_reviews(Door& d);

}  // namespace qlb
