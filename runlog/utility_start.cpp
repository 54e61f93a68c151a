#include "runlog/utility_start.hpp"

#include <cstdio>

#include "platform/process.hpp"
#include "platform/run_as_owner.hpp"

namespace qlb {

std::unique_ptr<UtilityStart> start_utility(const std::string& name, const std::string& directory,
                                            bool log_config_warnings, const std::string& start_line,
                                            RunLog& log) {
  // Under root, the directory's owner is become before anything in it
  // (QLB.CFG first) or named by it (QLB-NET's mail folders) is opened.
  auto start = std::make_unique<UtilityStart>(UtilityStart{DataDir::open(directory), QlbConfig()});
  std::string switched;
  try {
    switched = become_directory_owner(start->dir).note;
    if (!switched.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), switched.c_str());
  } catch (const OwnerError& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return nullptr;
  }
  std::vector<std::string> warnings;
  start->config = QlbConfig::load(start->dir, warnings);
  // The log keeps a reference to the directory: the one in `start`.
  log.start(start->dir, name + "[" + std::to_string(process_id()) + "]",
            start->config.log_max_kb() * 1024, [name](const std::string& text) {
              std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
            });
  if (!switched.empty()) log.write(switched);
  if (log_config_warnings) {
    for (const std::string& w : warnings) log.write(w);
  }
  log.write(start_line);
  return start;
}

}  // namespace qlb
