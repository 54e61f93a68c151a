// The start QLB-SORT and QLB-NET share once their command line is read: the
// data directory opened once; under root, the switch to its owner made and
// said (on standard error, then in the log); QLB.CFG read; QLB.LOG started
// as "NAME[pid]" with the program's first line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data_dir.hpp"
#include "runlog/run_log.hpp"
#include "text/qlb_config.hpp"

namespace qlb {

struct UtilityStart {
  DataDir dir;
  QlbConfig config;
};

// `log_config_warnings`: QLB.CFG's warnings go to the log too (QLB-SORT
// leaves them to the door). Null after a refused switch to the owner, said
// on standard error ("NAME: why"): the program then ends with status 1.
std::unique_ptr<UtilityStart> start_utility(const std::string& name, const std::string& directory,
                                            bool log_config_warnings, const std::string& start_line,
                                            RunLog& log);

}  // namespace qlb
