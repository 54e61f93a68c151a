#pragma once
// The command line of the sysop's utilities, QLB-SORT and QLB-NET:
//
//   PROGRAM [--wait SECONDS] [DIRECTORY]
//
// SECONDS is 0 to a day (a longer wait is a mistake on the command line);
// DIRECTORY defaults to the current one; -h or --help asks for the usage.
#include <string>

namespace qlb {

struct UtilityCommand {
  std::string dir = ".";
  int wait = 0;
  bool help = false;
  bool ok = true;  // false: a wrong command line (exit status 2)
};

UtilityCommand parse_utility_command(int argc, char** argv);

}  // namespace qlb
