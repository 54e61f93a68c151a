// Main-menu choice (5): the help menu and its four screens.
#pragma once

#include "door/door.hpp"

namespace qlb {

// Draws the help menu and waits, with the watchdog, for a key from 1 to 5;
// every other key is ignored. 1 to 4 lead to a help screen, which comes back
// here; 5 leaves through back_to_menu.
Step help_menu(Door& d);

}  // namespace qlb
