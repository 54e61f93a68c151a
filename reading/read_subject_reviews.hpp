// Main-menu choice (2): the reviews of one subject, type and date range.
#pragma once

#include "door/door.hpp"

namespace qlb {

Step read_subject_reviews(Door& d);

}  // namespace qlb
