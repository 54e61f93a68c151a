// QLB: the door. Started by the BBS once per caller, in the data directory.
#include <cstdio>
#include <memory>

#include "door/door.hpp"
#include "app/operations.hpp"
#include "door/start_up.hpp"
#include "doorkit/door_kit.hpp"
#include "library/file_error.hpp"

int main(int argc, char** argv) {
  qlb::KitOptions options = qlb::parse_command_line(argc, argv);
  if (options.help) {
    std::fputs(qlb::kit_usage("QLB").c_str(), stdout);
    return 0;
  }
  std::unique_ptr<qlb::DoorService> service = qlb::make_door_kit(options);
  // Lock conflicts (another node writing, QLB-SORT running) are retried
  // every 3 seconds rather than reported at once.
  service->error_marker = qlb::kErrPermission;
  qlb::Door door(*service, options.data_dir);
  qlb::install_operations(door);
  qlb::run_door(door, qlb::start_up);
  return 0;
}
