// Wires the main menu's choices 1 to 5 to the subsystems that carry them out.
#pragma once

#include "door/door.hpp"

namespace qlb {

void install_operations(Door& d);

}  // namespace qlb
