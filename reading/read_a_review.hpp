// Main-menu choice (1): the title list, twenty record numbers at a time.
#pragma once

#include "door/door.hpp"

namespace qlb {

// Lists the titles of record_count as the caller found it (the main menu
// refreshes it); (N)ext past the last set starts again with the count read
// afresh. Leaves only to the main menu.
Step read_a_review(Door& d);

}  // namespace qlb
