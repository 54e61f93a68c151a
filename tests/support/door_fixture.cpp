/*
 * Puts a door on a scripted caller and a temporary directory, and turns the exceptions that end a
 * session into return values a test can compare.
 */
#include "tests/support/door_fixture.hpp"

#include "door/subjects.hpp"

namespace qlb::test {

DoorFixture::DoorFixture() : door(caller, dir.data()) {
  door.io.program_name = "Quilbury";
  door.io.short_name = "QLB";
  door.io.version = "4.00";
  door.io.startup_option = 1;
}

void DoorFixture::start_quietly() {
  caller.door_startup();
  // The name comes from caller.config, so a test fills that map first.
  door.bulletin_file_name = caller.config_value("bulletin");
  door.files.open_review_files(door.data_dir);
  load_subjects(door);
}

int DoorFixture::run(Step first) {
  try {
    run_door(door, first);
  } catch (const SessionEnded& end) {
    return end.status;
  } catch (const CarrierLost&) {
    return -1;
  }
  return -1;
}

}  // namespace qlb::test
