// QLB-NET: shares the library with other boards over FidoNet-style mail.
// Run after the mailer's poll (cron, or the BBS's event scheduler): it
// imports the bundles the links sent, then writes each link what it is owed
// (see net_run.hpp).
//
//   QLB-NET [--wait SECONDS] [DIRECTORY]
//
// --wait: while QLB-SORT holds the library, wait up to SECONDS for it
// instead of failing at once. Exit status 0 when the run completed (a
// refused bundle is set aside and noted, not a failure), 1 after an error,
// 2 for a wrong command line. Each run is noted in QLB.LOG.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "library/file_error.hpp"
#include "net/ledger.hpp"
#include "net/net_run.hpp"
#include "platform/clock.hpp"
#include "platform/data_dir.hpp"
#include "runlog/run_log.hpp"
#include "runlog/utility_start.hpp"
#include "text/qlb_config.hpp"

namespace {

constexpr char kUsage[] =
    "usage: QLB-NET [--wait SECONDS] [DIRECTORY]\n"
    "  Shares the Quilbury library in DIRECTORY (default: the current directory)\n"
    "  with the boards named by net_links in its QLB.CFG: imports their bundles\n"
    "  from net_inbound, sends them what changed through net_outbound.\n"
    "  --wait SECONDS  while QLB-SORT holds the library, wait up to SECONDS\n"
    "                  for it (checking every second) instead of failing at once\n";

std::string today() {
  const std::tm t = qlb::local_time(std::time(nullptr));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

std::string summary(const qlb::net::NetCounts& c) {
  return "end: " + std::to_string(c.bundles_in) + " bundles imported (" + std::to_string(c.stored) +
         " reviews stored, " + std::to_string(c.deleted) + " deleted), " +
         std::to_string(c.refused) + " refused; " + std::to_string(c.new_here) + " new and " +
         std::to_string(c.deleted_here) + " deleted here; " + std::to_string(c.bundles_out) +
         " bundles sent (" + std::to_string(c.reviews_out) + " reviews, " +
         std::to_string(c.deletes_out) + " deletes)";
}

}  // namespace

int main(int argc, char** argv) {
  // QLB.CFG's warnings go to the log only: cron would mail them every run.
  qlb::RunLog log;
  int status = 0;
  const auto start =
      qlb::start_utility({"QLB-NET", kUsage, "QLB-SORT", true}, argc, argv, log, status);
  if (!start) return status;
  const qlb::UtilityCommand& cmd = start->command;
  const qlb::DataDir& dir = start->dir;
  const qlb::QlbConfig& config = start->config;

  // A failure is said in QLB.LOG and on standard error, where cron mails it.
  auto fail = [&](const std::string& text) {
    log.write("end: " + text);
    std::fprintf(stderr, "QLB-NET: %s\n", text.c_str());
    return 1;
  };
  std::vector<std::string> faults;
  const auto net_config =
      qlb::net::make_net_config([&](const std::string& key) { return config.value(key); }, faults);
  if (!net_config) {
    std::string text = "QLB.CFG:";
    for (const std::string& f : faults) text += " " + f + ";";
    text.pop_back();
    return fail(text);
  }
  try {
    const qlb::net::NetRun run{dir, *net_config, today(),
                               [&](const std::string& line) { log.write(line); }, cmd.wait};
    log.write(summary(qlb::net::run_net(run)));
    return 0;
  } catch (const qlb::FileError& e) {
    return fail("Error " + std::to_string(e.number) + " in line " + std::to_string(e.place) + ": " +
                e.what() + (e.reason.empty() ? "" : " (" + e.reason + ")"));
  } catch (const qlb::LockTimeout& e) {
    return fail("Error 70 in line " + std::to_string(e.place) + ": " + e.what());
  } catch (const qlb::net::NetError& e) {
    return fail(e.what());
  }
}
