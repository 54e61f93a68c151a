// The main menu: the hub every operation returns to.
#pragma once

#include <string>

#include "door/door.hpp"

namespace qlb {

// Draws the menu (resetting the per-operation state) and waits for a choice;
// returns the chosen operation.
Step main_menu(Door& d);
// The common way back from an operation.
Step back_to_menu(Door& d);
// A centred notice in white, the bell, a key, then the main menu.
Step notice_then_menu(Door& d, const std::string& text);
// "There are no Quilbury entries", the bell, a key, then the main menu.
Step show_no_entries(Door& d);

// Leading blanks of the banner and of the menu items for a BBS name.
int banner_indent(int bbs_name_length);
int item_indent(int bbs_name_length);

// Re-reads record_count so reviews that other nodes added are seen.
void refresh_record_count(Door& d);

}  // namespace qlb
