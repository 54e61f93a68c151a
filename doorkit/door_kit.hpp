// The door run-time: the DoorService the QLB program runs on, its
// command line and its factory.
//
// Command line (case of the letters ignored):
//   -D PATH   drop file, or a directory holding one (else QLB.CFG dropfile)
//   -L        local mode: the sysop at the console, no drop file
//   -N NODE   node number (chooses DORINFOx.DEF in a directory)
//   -H N      socket handle, overriding the drop file's
//   -C CHARSET the caller's terminal: auto, cp437 or utf8 (overrides
//             QLB.CFG charset)
//   -? --help usage
// Unknown options and bad values are collected in `warnings` (shown on
// stderr by door_startup) and ignored.
//
// door_startup (started as root, it first becomes the data directory's owner,
// see platform/run_as_owner.hpp) reads QLB.CFG from the data directory and then
// the drop file, as that owner; opens the line and settles the caller's
// character set (-C, else QLB.CFG charset; for
// `auto` it asks a remote terminal for up to kProbeWaitMs, see text/charset.hpp);
// when it cannot start (no or broken drop file, closed socket handle)
// it writes one line on stderr naming the file and the fault and ends the
// process with kStartupFailureStatus. door_exit ends with status 0,
// door_abort with kAbortStatus. Once the line is open, a wait for a lock of
// the library watches it (data_dir.set_pause): a hang-up ends the wait with
// CarrierLost, the time limit with TimeExpired.
#pragma once

#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/door_service.hpp"
#include "platform/data_dir.hpp"
#include "text/charset.hpp"

namespace qlb {

constexpr int kStartupFailureStatus = 1;
constexpr int kAbortStatus = 2;
constexpr int kNoHandle = -2;  // -H not given

struct KitOptions {
  std::string drop_path;
  bool local = false;
  int node = 0;
  std::int64_t socket_handle = kNoHandle;
  std::optional<CharsetChoice> charset;  // -C; none: QLB.CFG decides
  std::string data_dir = ".";            // opened once by the program's main (DataDir::open)
  bool help = false;
  std::vector<std::string> warnings;
};

KitOptions parse_command_line(int argc, char** argv);
// The usage text for -? (several lines, each ending in "\n").
std::string kit_usage(const std::string& program);

// `data_dir` is the directory options.data_dir names, opened; it must outlive
// the run-time.
std::unique_ptr<DoorService> make_door_kit(const KitOptions& options, DataDir& data_dir);

}  // namespace qlb
