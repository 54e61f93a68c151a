// Main-menu choice (3): a new review, from its header prompts through the
// text entry and the edit screen to the save.
#pragma once

#include "door/door.hpp"

namespace qlb {

Step enter_review(Door& d);

}  // namespace qlb
