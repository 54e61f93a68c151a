// QLB: the door. Started by the BBS once per caller, in the data directory.
#include <cstdio>
#include <memory>

#include "app/operations.hpp"
#include "door/door.hpp"
#include "door/start_up.hpp"
#include "doorkit/door_kit.hpp"
#include "library/file_error.hpp"
#include "platform/data_dir.hpp"

int main(int argc, char** argv) {
  qlb::KitOptions options = qlb::parse_command_line(argc, argv);
  if (options.help) {
    std::fputs(qlb::kit_usage("QLB").c_str(), stdout);
    return 0;
  }
  // The data directory is opened once, here; every file in it is reached
  // through this handle (see platform/data_dir.hpp).
  qlb::DataDir data_dir = qlb::DataDir::open(options.data_dir);
  std::unique_ptr<qlb::DoorService> service = qlb::make_door_kit(options, data_dir);
  // Lock conflicts (another node writing, QLB-SORT running) are retried
  // every 3 seconds rather than reported at once.
  service->error_marker = qlb::kErrPermission;
  qlb::Door door(*service, data_dir);
  qlb::install_operations(door);
  qlb::run_door(door, qlb::start_up);
  return 0;
}
