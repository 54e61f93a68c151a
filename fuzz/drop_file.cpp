// Drop files of all three kinds: every input is parsed as DOOR32.SYS, as
// DOOR.SYS and as DORINFOx.DEF. A parse either refuses the file with a
// DropFileError or gives caller fields the door can use as they are.
#include "doorkit/drop_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "text/text_util.hpp"

namespace {

using qlb::DropInfo;
using qlb::DropKind;

const char* name_of(DropKind kind) {
  return kind == DropKind::kDoor32    ? "DOOR32.SYS"
         : kind == DropKind::kDoorSys ? "DOOR.SYS"
                                      : "DORINFO1.DEF";
}

void check_info(DropKind kind, const DropInfo& d) {
  FUZZ_CHECK(d.kind == kind, "kind %d for a %s", static_cast<int>(d.kind), name_of(kind));
  FUZZ_CHECK(d.path == name_of(kind), "path \"%s\"", d.path.c_str());
  FUZZ_CHECK(!d.caller_name.empty(), "a %s accepted without a caller name", name_of(kind));
  FUZZ_CHECK(d.caller_name.find('\n') == std::string::npos, "caller name spans lines");
  FUZZ_CHECK(d.minutes_left >= 0 && d.minutes_left <= qlb::kMaxMinutes, "minutes_left %d",
             d.minutes_left);
  FUZZ_CHECK(d.handle == -1 || (kind == DropKind::kDoor32 && d.comm_type == 2 && d.handle >= 0),
             "handle %lld with comm type %d in a %s", static_cast<long long>(d.handle), d.comm_type,
             name_of(kind));
  if (kind == DropKind::kDoor32) {
    FUZZ_CHECK(d.comm_type >= 0 && d.comm_type <= 2, "comm type %d", d.comm_type);
    FUZZ_CHECK(d.local == (d.comm_type == 0), "local %d with comm type %d", d.local, d.comm_type);
  } else {
    FUZZ_CHECK(d.bbs_name.empty() || kind == DropKind::kDorinfo, "BBS name from a DOOR.SYS");
  }
}

// The fields a door uses, as one comparable line.
std::string summary(const DropInfo& d) {
  return std::to_string(d.local) + " " + std::to_string(d.comm_type) + " " +
         std::to_string(d.handle) + " " + std::to_string(d.security_level) + " " +
         std::to_string(d.minutes_left) + " " + std::to_string(d.ansi) + " " +
         std::to_string(d.node) + " [" + d.caller_name + "] [" + d.bbs_name + "] [" +
         d.sysop_first_name + "] [" + d.sysop_last_name + "]";
}

// DOOR.SYS line 14, the caller's password, when it occurs nowhere else in
// the file and holds a character no message or number is made of ("" otherwise):
// then nothing the parse keeps or reports may contain it.
std::string lone_password(const std::string& text) {
  const std::vector<std::string> lines = qlb::kit::split_lines(text);
  if (lines.size() < 14) return "";
  const std::string password = qlb::kit::trim(lines[13]);
  if (password.find_first_of("!#$%&*@^~|") == std::string::npos ||
      text.find(password) != text.rfind(password)) {
    return "";
  }
  return password;
}

// read_drop_file refuses files larger than this (a real one is a few hundred bytes).
constexpr size_t kMaxDropBytes = 16 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string password = lone_password(text);
  for (DropKind kind : {DropKind::kDoor32, DropKind::kDoorSys, DropKind::kDorinfo}) {
    std::string shown;
    try {
      const DropInfo d = qlb::parse_drop_file(kind, text, name_of(kind));
      check_info(kind, d);
      shown =
          d.caller_name + "\n" + d.bbs_name + "\n" + d.sysop_first_name + "\n" + d.sysop_last_name;
    } catch (const qlb::DropFileError& e) {
      shown = e.what();
      FUZZ_CHECK(shown.rfind(std::string(name_of(kind)) + ": ", 0) == 0,
                 "error does not name the file: %s", shown.c_str());
    }
    if (kind == DropKind::kDoorSys && !password.empty()) {
      FUZZ_CHECK(shown.find(password) == std::string::npos, "the password [%s] shows in: %s",
                 password.c_str(), shown.c_str());
    }
  }

  // The whole road a door takes: found by name in its directory (in another
  // case of letters), read, parsed; the same outcome as parsing the text.
  static qlb::fuzz::ScratchDir dir;
  qlb::fuzz::write_file(dir.file("door32.sys"), data, size);
  std::string direct, read;
  try {
    direct = summary(qlb::parse_drop_file(DropKind::kDoor32, text, "x"));
  } catch (const qlb::DropFileError&) {
    direct = "refused";
  }
  try {
    read = summary(qlb::read_drop_file(dir.path(), 1));
  } catch (const qlb::DropFileError&) {
    read = "refused";
  }
  const std::string expected = size > kMaxDropBytes ? "refused" : direct;
  FUZZ_CHECK(read == expected, "read from the directory: %s\n  expected: %s", read.c_str(),
             expected.c_str());
  return 0;
}
