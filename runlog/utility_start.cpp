#include "runlog/utility_start.hpp"

#include <cstdio>
#include <vector>

#include "platform/process.hpp"
#include "platform/run_as_owner.hpp"

namespace qlb {

std::unique_ptr<UtilityStart> start_utility(const UtilityProgram& program, int argc, char** argv,
                                            RunLog& log, int& exit_status) {
  const UtilityCommand command = parse_utility_command(argc, argv);
  if (command.help || !command.ok) {
    std::fputs(program.usage, command.help ? stdout : stderr);
    exit_status = command.help ? 0 : 2;
    return nullptr;
  }
  const std::string name = program.name;
  // Under root, the directory's owner is become before anything in it
  // (QLB.CFG first) or named by it (QLB-NET's mail folders) is opened.
  auto start = std::make_unique<UtilityStart>(
      UtilityStart{command, DataDir::open(command.dir), QlbConfig()});
  std::string switched;
  try {
    switched = become_directory_owner(start->dir).note;
    if (!switched.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), switched.c_str());
  } catch (const OwnerError& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    exit_status = 1;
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
  if (program.log_config_warnings) {
    for (const std::string& w : warnings) log.write(w);
  }
  log.write(command.wait > 0 ? "start, waiting up to " + std::to_string(command.wait) + " s for " +
                                   program.waits_for
                             : std::string("start"));
  exit_status = 0;
  return start;
}

}  // namespace qlb
