/*
 * Turns the arguments into KitOptions in one left-to-right pass, and builds the usage text. Bad
 * input does not stop the pass: it adds a warning to the returned options, which DoorKit::start
 * later shows and logs. When an option is repeated, the later valid value wins.
 */
#include <string>

#include "doorkit/door_kit.hpp"
#include "text/text_util.hpp"

namespace qlb {

namespace {
// The value of an option: attached ("-D/bbs") or the next argument.
bool take_value(int argc, char** argv, int& i, const std::string& arg, std::string& value) {
  if (arg.size() > 2) {
    value = arg.substr(2);
    return true;
  }
  if (i + 1 >= argc) return false;
  // Advancing `i` keeps the caller's loop from reading the value as an option. A leading dash is
  // no bar, so "-H -1" works, but "-D -L" takes "-L" as the path.
  value = argv[++i];
  return true;
}
}  // namespace

KitOptions parse_command_line(int argc, char** argv) {
  KitOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Tested before case folding, which would turn "-h" into the handle option; "-h5" still means
    // handle 5.
    if (arg == "-?" || arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    // Stays 0 without a leading dash or for a lone "-", and so ends in the unknown-option warning.
    char letter = arg.size() >= 2 && arg[0] == '-' ? arg[1] : 0;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == 'L' && arg.size() == 2) {
      o.local = true;
      continue;
    }
    if (letter != 'D' && letter != 'N' && letter != 'H' && letter != 'C') {
      o.warnings.push_back("unknown option \"" + arg + "\" ignored");
      continue;
    }
    std::string value;
    if (!take_value(argc, argv, i, arg, value)) {
      o.warnings.push_back("option -" + std::string(1, letter) + " needs a value; ignored");
      continue;
    }
    if (letter == 'D') {
      o.drop_path = value;
      continue;
    }
    if (letter == 'C') {
      // A bad value also clears an earlier -C, so choose_charset falls back to QLB.CFG.
      o.charset = parse_charset(value);
      if (!o.charset)
        o.warnings.push_back("option -C \"" + value + "\" is not auto, cp437 or utf8; ignored");
      continue;
    }
    std::optional<int> n = kit::parse_int(value);
    if (!n || (letter == 'N' && *n < 0) || (letter == 'H' && *n < -1)) {
      o.warnings.push_back("option -" + std::string(1, letter) + " \"" + value +
                           "\" is not a valid number; ignored");
      continue;
    }
    if (letter == 'N') {
      o.node = *n;
    } else {
      o.socket_handle = *n;
    }
  }
  return o;
}

std::string kit_usage(const std::string& program) {
  return "Usage: " + program +
         " [-D DROPFILE|DIR] [-N NODE] [-H HANDLE] [-C CHARSET] [-L]\n"
         "  -D PATH   DOOR32.SYS, DOOR.SYS or DORINFOx.DEF, or the directory holding it\n"
         "            (default: dropfile in QLB.CFG)\n"
         "  -N NODE   node number (picks DORINFOx.DEF)\n"
         "  -H N      socket handle of the caller's connection (overrides the drop file)\n"
         "  -C CHARSET the caller's character set: auto, cp437 or utf8\n"
         "            (default: charset in QLB.CFG, else auto: ask the terminal)\n"
         "  -L        local mode: the sysop at this console, no drop file\n"
         "  -?        this help\n"
         "QLB.CFG in the data directory holds the door's settings.\n";
}

}  // namespace qlb
