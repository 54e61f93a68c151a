// Main-menu choice (5): the help menu and its four screens.
#pragma once

#include "door/door.hpp"

namespace qlb {

Step help_menu(Door& d);

}  // namespace qlb
