/*
 * Brings the door up: start_up sets the identity fields, starts the run-time, shows the opening
 * screens, opens the review files and loads the subjects before handing over to the menu.
 * exit_door shows the version screen again.
 */
#include "door/start_up.hpp"

#include "door/errors.hpp"
#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "door/subjects.hpp"

namespace qlb {

void show_version_screen(Door& d) {
  centred_prompt_line(d, d.io.program_name, 7);
  write(d, std::string(34, ' ') + "Version  ", 6);
  const std::string& v = d.io.version;
  // Only the last four characters are shown; "4.00" fits whole, and the size test keeps substr
  // from starting before the text.
  line_and_gap(d, v.size() > 4 ? v.substr(v.size() - 4) : v);
  wait_seconds(d, 1);
  centred_prompt_line_and_gap(d, "Compiled using Door Patch 3.8", 2);
}

Step start_up(Door& d) {
  d.io.program_name = "Quilbury";
  d.io.short_name = "QLB";
  d.io.version = "4.00";
  d.io.startup_option = 1;
  d.io.door_startup();
  d.bulletin_file_name = d.io.config_value("bulletin");

  line_and_gap(d);
  d.io.centre_flag = 1;
  line_and_gap(d, "V E L L O M A R", 7);
  write_line(d);
  show_version_screen(d);
  wait_seconds(d, 3);

  guarded(d, [&] { d.files.open_review_files(d.data_dir); });
  load_subjects(d);
  return back_to_menu;
}

}  // namespace qlb
