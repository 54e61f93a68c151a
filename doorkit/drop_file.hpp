// Drop files: what the BBS tells a door about the caller and the line.
//
// DOOR32.SYS (11 lines), DOOR.SYS (52 lines) and DORINFOx.DEF (13 lines),
// with CR LF or LF line ends. Lines from the first optional one on may be
// missing (or empty) and then take defaults: security level 0, 60 minutes,
// ANSI graphics. A file that is empty, too short to name the caller, or
// holds text where a number belongs is refused with a DropFileError whose
// message names the file and the fault (a line number, and at most a short
// filtered excerpt of what the line holds). The DOOR.SYS password line is
// never read: nothing of it is kept, shown or logged.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

struct DropFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class DropKind { kDoor32, kDoorSys, kDorinfo };

// Minutes figures above this in DOOR32.SYS line 9 are taken as seconds (one
// BBS writes seconds there; no caller is given more than a day).
constexpr int kDoor32MaxMinutes = 1440;
// minutes_left is a 16-bit field.
constexpr int kMaxMinutes = 32767;
constexpr int kDefaultMinutes = 60;

struct DropInfo {
  DropKind kind = DropKind::kDoor32;
  std::string path;
  bool local = false;  // comm type 0 / "COM0": the caller sits at the BBS console
  int comm_type = 0;   // DOOR32.SYS line 1 (0 local, 1 serial, 2 socket)
  // The inherited socket (a descriptor; on Windows a SOCKET, which is
  // pointer-sized), -1 for stdin/stdout.
  std::int64_t handle = -1;
  std::string caller_name;
  std::string bbs_name;          // DORINFOx.DEF only, else ""
  std::string sysop_first_name;  // "" when the file names no sysop
  std::string sysop_last_name;
  int security_level = 0;
  int minutes_left = kDefaultMinutes;
  bool ansi = true;
  int node = 0;  // 0 when the file does not say
};

// The kind of drop file a file name denotes (case-insensitive), none if the
// name is not a drop file name.
std::optional<DropKind> drop_kind_for_name(const std::string& file_name);

// The DORINFOx.DEF letter of a node: 1..9, then A..Z for 10..35; '1' otherwise.
char dorinfo_node_char(int node);

// Parses the text of a drop file of `kind`; `path` names it in errors.
DropInfo parse_drop_file(DropKind kind, const std::string& text, const std::string& path);

// `path` (taken in `base`) itself when it is a file (or the file of that name
// in another case of letters, when only that exists); when it is a
// directory, the drop file in it (names matched ignoring case), preferring
// DOOR32.SYS, then DOOR.SYS, then DORINFOx.DEF of `node`, then DORINFO1.DEF.
// Throws DropFileError when none.
std::string locate_drop_file(const DataDir& base, const std::string& path, int node);

// locate_drop_file, read and parse. The file is opened as every file of the
// programs is: without waiting, a regular file only (a link is followed).
// `reader`, when not "", says whom a file that cannot be read was read as.
DropInfo read_drop_file(const DataDir& base, const std::string& path, int node,
                        const std::string& reader = "");
// The same for a path as a command line gives it (the current directory).
DropInfo read_drop_file(const std::string& path, int node);

}  // namespace qlb
