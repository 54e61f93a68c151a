// Main-menu choice (1): the title list, twenty record numbers at a time.
#pragma once

#include "door/door.hpp"

namespace qlb {

Step read_a_review(Door& d);

}  // namespace qlb
