// Main-menu choice (4): deleting a review by its writer or the sysop.
#pragma once

#include "door/door.hpp"

namespace qlb {

Step delete_review(Door& d);

}  // namespace qlb
