// The QLB-NET program: its command line, exit statuses and QLB.LOG lines, as
// cron sees them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "library/library_lock.hpp"
#include "tests/support/temp_dir.hpp"

namespace qlb {
namespace {

struct Outcome {
  // The program's exit status, or -1 when it did not exit normally, for example when a signal
  // ended it.
  int status;
  std::string output;  // standard output and error
};

// The shell joins standard error to the output, and input comes from /dev/null, so the program
// cannot wait on a terminal.
Outcome run(const std::string& args) {
  FILE* p = ::popen((std::string(QLB_NET_PATH) + " " + args + " 2>&1 </dev/null").c_str(), "r");
  Outcome o{-1, ""};
  char buf[4096];
  // Reads to the end before pclose, so a program with much to say is not stopped by a full or
  // closed pipe.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) o.output.append(buf, n);
  const int st = ::pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

std::string last_log_line(const test::TempDir& d) {
  const std::string log = d.read("data/QLB.LOG");
  // Starts before the final line feed, which would otherwise be the one found and leave an empty
  // result. For "a\nb\n" the search starts at index 2, finds index 1 and returns "b\n". With a
  // single line nothing is found and the whole log is returned.
  const size_t end = log.find_last_of('\n', log.size() - 2);
  return log.substr(end == std::string::npos ? 0 : end + 1);
}

// A wrong command line gives 2, apart from the 1 of a failed run; 86401 is one second more than a
// day.
TEST(NetProgram, CommandLines) {
  const struct {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "usage: QLB-NET [--wait SECONDS] [DIRECTORY]"},
      {"--bogus", 2, "usage: QLB-NET"},
      {"--wait", 2, "usage: QLB-NET"},
      {"--wait -1 .", 2, "usage: QLB-NET"},
      {"--wait 86401", 2, "usage: QLB-NET"},
      {"one two", 2, "usage: QLB-NET"},
  };
  for (const auto& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << c.args;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << c.args << ": " << o.output;
  }
}

TEST(NetProgram, FailuresAreStatusOneWithTheirReasonInTheLog) {
  test::TempDir d;
  for (const char* sub : {"data", "in", "out"}) std::filesystem::create_directory(d.file(sub));
  const std::string dir = d.file("data");
  // No settings at all.
  Outcome o = run(dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.output.find("net_address must be"), std::string::npos) << o.output;
  EXPECT_NE(last_log_line(d).find("end: QLB.CFG: net_address must be"), std::string::npos);
  // A missing inbound.
  const std::string cfg =
      "net_address = 1:1/1\nnet_links = 1:1/2\nnet_outbound = " + d.file("out") + "\n";
  // The other settings are valid, so the missing inbound is the only thing left to fail.
  d.write("data/QLB.CFG", cfg + "net_inbound = " + d.file("nowhere") + "\n");
  o = run(dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(last_log_line(d).find("end: net_inbound " + d.file("nowhere")), std::string::npos)
      << last_log_line(d);
  // A working set-up with nothing to do.
  d.write("data/QLB.CFG", cfg + "net_inbound = " + d.file("in") + "\n");
  o = run(dir);
  EXPECT_EQ(o.status, 0) << o.output;
  // Success prints nothing, so cron has no output to mail; the summary goes to the log alone.
  EXPECT_EQ(o.output, "");
  EXPECT_NE(last_log_line(d).find("end: 0 bundles imported"), std::string::npos);
  // QLB-SORT holds the library: --wait waits, then error 70.
  {
    DataDir data = DataDir::open(dir);
    LibraryLock sort_lock(data);
    // Without the lock the run below would have nothing to wait for. It is held by this process
    // against the child, until the block ends.
    ASSERT_TRUE(sort_lock.try_session_exclusive());
    o = run("--wait 1 " + dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("Error 70"), std::string::npos) << o.output;
    // Searches the whole log because the waiting line need not be the last one.
    EXPECT_NE(d.read("data/QLB.LOG").find("in use by QLB-SORT; waiting up to 1 seconds"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace qlb
