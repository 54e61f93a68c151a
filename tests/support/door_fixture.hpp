// A door on a scripted caller over a fresh temporary data directory.
#pragma once

#include <string>

#include "door/door.hpp"
#include "tests/support/scripted_caller.hpp"
#include "tests/support/temp_dir.hpp"

namespace qlb::test {

struct DoorFixture {
  DoorFixture();
  TempDir dir;
  ScriptedCaller caller;
  Door door;

  // Fills the caller and subject fields as start-up would, without the
  // opening screens, and opens the data files.
  void start_quietly();
  // Runs the door from `first` until the session ends; returns the exit
  // status (0 exit, 2 abort) or -1 when the caller hung up.
  int run(Step first);
};

}  // namespace qlb::test
