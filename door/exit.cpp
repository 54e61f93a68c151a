/*
 * Holds the steps that end a call. exit_question and time_expired return exit_door as the next
 * step for run_door to run, while exit_door and end_on_hang_up close the review files, log the
 * ending and give up the line through door_exit. Only the hang-up path writes nothing to the
 * caller.
 */
#include "door/exit.hpp"

#include "door/errors.hpp"
#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "door/start_up.hpp"

namespace qlb {

Step exit_question(Door& d) {
  d.io.door_clear_screen();
  for (int i = 0; i < 8; ++i) write_line(d);
  write(d, std::string(18, ' ') + "Are you sure you want to exit ", 2);
  write(d, "Quilbury", 7);
  line_and_gap(d, "?", 2);
  d.io.prompt_flag = 1;
  d.io.centre_flag = 1;
  write_prompt(d, "Press (Y) or (N)", 2);
  const std::string answer =
      wait_for_key(d, [](const std::string& k) { return key_is(k, 'Y') || key_is(k, 'N'); });
  // The wait accepts no key but Y or N, so anything other than Y here is a no.
  return key_is(answer, 'Y') ? Step(exit_door) : Step(main_menu);
}

Step exit_door(Door& d) {
  d.io.door_clear_screen();
  write_line(d);
  // The files are closed before the good-bye. If the caller hangs up during it, end_on_hang_up
  // closes them again, so a second close must stay harmless.
  guarded(d, [&] { d.files.close_review_files(); });

  const std::string first = shown(d.io.caller_first_name);
  centred_pieces(d, {{"Good-bye", 1},
                     {", " + first, 7},
                     {", have a nice day", kDefaultColour},
                     {" and a better tomorrow", 5}});
  const std::string sysop = shown(full_name(d.io.sysop_first_name, d.io.sysop_last_name));
  centred_pieces(d, {{sysop, 2}, {" hopes that you have enjoyed", 6}, {" this door", 1}});
  write_line(d);

  show_version_screen(d);
  wait_seconds(d, 1);
  write(d, "Returning to ", kDefaultColour);
  // The escape sequence is added after shown(), which would turn its ESC byte into '?'.
  write(d, shown(d.io.bbs_name) + "\x1b[;0;m", 7);
  wait_seconds(d, 3);
  d.io.door_log(std::string("end: ") + d.ending);
  d.io.door_exit();
  return {};
}

// The close is not run under guarded, whose retries would wait and whose report would write to a
// caller who has gone.
Step end_on_hang_up(Door& d) {
  // Writes are whole records under a lock, so nothing is left half written;
  // a close that fails now (EIO on a network file system) loses nothing the
  // door still needs.
  try {
    d.files.close_review_files();
  } catch (const FileError& e) {
    log_failure(d, e.number, e.place, "; ignored at the hang-up", e.what());
  }
  d.io.door_log("end: hang-up");
  d.io.door_exit();
  return {};
}

// run_door has already set d.ending to "time limit", which exit_door puts in the log.
Step time_expired(Door& d) {
  write_line(d);
  write_line(d);
  centred_line(d, "Your time on the system has run out.", 1);
  sound_bell(d);
  wait_seconds(d, 3);
  return exit_door;
}

}  // namespace qlb
