// Writing a confirmed new review: its three records, then the bulletin.
#pragma once

#include "door/door.hpp"

namespace qlb {

// Writes the working review at d.entry.target_record, or, when another node
// has taken that record meanwhile, at the next free one (the caller is told
// the number used). Then puts it at the top of the bulletin; a failure of
// the bulletin ends the save quietly. Always goes back to the main menu.
Step save_review(Door& d);

}  // namespace qlb
