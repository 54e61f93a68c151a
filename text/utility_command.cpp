/*
 * Turns the argument list into one UtilityCommand; a mistake clears ok but scanning goes on, so a
 * later help request is still noticed.
 */
#include "text/utility_command.hpp"

#include <optional>
#include <vector>

#include "text/text_util.hpp"

namespace qlb {

namespace {
constexpr int kMaxWait = 86400;
}

UtilityCommand parse_utility_command(int argc, char** argv) {
  UtilityCommand c;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (arg == "-h" || arg == "--help") {
      c.help = true;
      continue;
    }
    if (arg == "--wait" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.rfind("--wait=", 0) == 0) {
      value = arg.substr(7);
    } else if (arg == "--wait" || (arg.size() > 1 && arg[0] == '-')) {
      // Reached by unknown options and by --wait as the last argument; a lone "-" counts as a
      // directory.
      c.ok = false;
      continue;
    } else {
      dirs.push_back(arg);
      continue;
    }
    const std::optional<int> n = kit::parse_int(value);
    if (!n || *n < 0 || *n > kMaxWait)
      c.ok = false;
    else
      c.wait = *n;
  }
  // With two or more directories none is chosen, and dir keeps its default.
  if (dirs.size() > 1) c.ok = false;
  if (dirs.size() == 1) c.dir = dirs[0];
  return c;
}

}  // namespace qlb
