// Start of the door: identity, run-time start, configuration, opening
// screens, data files, subject list, then the main menu.
#pragma once

#include "door/door.hpp"

namespace qlb {

Step start_up(Door& d);
void show_version_screen(Door& d);

}  // namespace qlb
