// The start QLB-SORT and QLB-NET share: the command line read (the usage on
// --help or a wrong line); the data directory opened once; under root, the
// switch to its owner made and said (on standard error, then in the log);
// QLB.CFG read; QLB.LOG started as "NAME[pid]" with the first line "start"
// (or "start, waiting up to N s for WHAT").
#pragma once

#include <memory>
#include <string>

#include "platform/data_dir.hpp"
#include "runlog/run_log.hpp"
#include "text/qlb_config.hpp"
#include "text/utility_command.hpp"

namespace qlb {

struct UtilityProgram {
  const char* name;          // "QLB-SORT"
  const char* usage;         // printed for --help and for a wrong command line
  const char* waits_for;     // what --wait waits for, in the log's first line
  bool log_config_warnings;  // QLB.CFG's warnings go to the log (QLB-SORT leaves them to the door)
};

struct UtilityStart {
  UtilityCommand command;
  DataDir dir;
  QlbConfig config;
};

// Null when the program ends here, with `exit_status`: 0 after --help, 2 for
// a wrong command line, 1 after a refused switch to the owner (said on
// standard error as "NAME: why").
std::unique_ptr<UtilityStart> start_utility(const UtilityProgram& program, int argc, char** argv,
                                            RunLog& log, int& exit_status);

}  // namespace qlb
