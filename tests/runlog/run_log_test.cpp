// QLB.LOG: the line format, the size limit with its one older file, several
// processes appending at once, and what the log refuses to write through.
#include "runlog/run_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace qlb {
namespace {

using test::read_file;
using test::TempDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunLogLine, FixedFormatOneLineNoControlBytes) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct tm t = {};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 20;
  t.tm_min = 31;
  t.tm_sec = 5;
  const std::time_t when = ::timegm(&t);
  const struct {
    std::string event, want;
  } cases[] = {
      {"start, caller Jane Roe", "2026-12-16 20:31:05 QLB[7] node 2: start, caller Jane Roe\n"},
      {"a\r\nb\x1b[2Jc\x7f\xb0", "2026-12-16 20:31:05 QLB[7] node 2: a??b?[2Jc?\xb0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_log_line(when, "QLB[7] node 2", c.event), c.want);

  const std::string cut = run_log_line(when, "QLB[7]", std::string(5000, 'x'));
  EXPECT_EQ(cut.size(), kRunLogMaxLine);
  EXPECT_EQ(cut.back(), '\n');
  EXPECT_EQ(cut.find('\n'), cut.size() - 1);
}

TEST(RunLog, KeptBelowTheLimitWithOneOlderFile) {
  TempDir dir;
  const long limit = 300;
  RunLog log;
  log.write("before start: nowhere");
  EXPECT_FALSE(dir.exists("QLB.LOG"));

  log.start(dir.data(), "T", limit);
  for (int i = 1; i <= 40; ++i) log.write("event " + std::to_string(i));
  EXPECT_TRUE(log.on());
  const std::string now = dir.read("QLB.LOG"), older = dir.read("QLB.LOG.1");
  EXPECT_LE(now.size(), static_cast<size_t>(limit));
  EXPECT_LE(older.size(), static_cast<size_t>(limit));
  EXPECT_GT(older.size(), static_cast<size_t>(limit) / 2) << "rotated only when full";

  // The two files hold the latest events, whole and in order, ending with 40.
  const std::vector<std::string> lines = lines_of(older + now);
  ASSERT_FALSE(lines.empty());
  int expected = 41 - static_cast<int>(lines.size());
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d T: event \d+)")))
        << line;
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(expected++));
  }
}

// Children append lines of many lengths at once; every line read back must
// be whole, each child's lines in their order.
void append_from_children(const DataDir& dir, long limit, int children, int lines) {
  std::vector<pid_t> pids;
  for (int c = 0; c < children; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RunLog log;
      log.start(dir, "child " + std::to_string(c), limit);
      for (int n = 0; n < lines; ++n) {
        log.write("line " + std::to_string(n) + " " + std::string(static_cast<size_t>(n % 300), 'x') +
                  "|");
      }
      ::_exit(log.on() ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

void expect_whole_lines(const std::string& text, int children, int* total) {
  const std::regex whole(R"(\S+ \S+ child (\d+): line (\d+) (x*)\|)");
  std::vector<int> next(static_cast<size_t>(children), -1);
  for (const std::string& line : lines_of(text)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << "broken line: " << line.substr(0, 80);
    const int child = std::stoi(m[1]), n = std::stoi(m[2]);
    EXPECT_EQ(m[3].length(), n % 300) << line.substr(0, 80);
    EXPECT_GT(n, next[static_cast<size_t>(child)]) << "out of order";
    next[static_cast<size_t>(child)] = n;
    ++*total;
  }
}

TEST(RunLog, SeveralProcessesAppendingKeepWholeLines) {
  {
    TempDir dir;
    append_from_children(dir.data(), 64L * 1024 * 1024, 4, 400);
    int total = 0;
    expect_whole_lines(dir.read("QLB.LOG"), 4, &total);
    EXPECT_EQ(total, 4 * 400) << "no line lost";
    EXPECT_FALSE(dir.exists("QLB.LOG.1"));
  }
  {
    // A small limit: many rotations while the others write. Only one node
    // rotates at a time, so neither file passes the limit.
    TempDir dir;
    const long limit = 16 * 1024;
    append_from_children(dir.data(), limit, 4, 400);
    int total = 0;
    for (const char* name : {"QLB.LOG", "QLB.LOG.1"}) {
      const std::string text = dir.read(name);
      EXPECT_LE(text.size(), static_cast<size_t>(limit)) << name;
      expect_whole_lines(text, 4, &total);
    }
    EXPECT_GT(total, 0);
  }
}

TEST(RunLog, WritesOnlyIntoARegularFileOfItsOwnName) {
  const struct {
    const char* what;
    void (*make)(const TempDir& dir, const std::string& target);
  } cases[] = {
      {"symbolic link",
       [](const TempDir& dir, const std::string& target) {
         ASSERT_EQ(::symlink(target.c_str(), dir.file("QLB.LOG").c_str()), 0);
       }},
      {"named pipe",
       [](const TempDir& dir, const std::string&) {
         ASSERT_EQ(::mkfifo(dir.file("QLB.LOG").c_str(), 0600), 0);
       }},
      {"directory",
       [](const TempDir& dir, const std::string&) {
         ASSERT_EQ(::mkdir(dir.file("QLB.LOG").c_str(), 0700), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, elsewhere;
    const std::string target = elsewhere.write("precious", "keep me\n");
    c.make(dir, target);
    std::vector<std::string> complaints;
    RunLog log;
    log.start(dir.data(), "QLB[1]", 1024 * 1024,
              [&](const std::string& text) { complaints.push_back(text); });
    log.write("start");  // a pipe without a reader must not block here
    log.write("end: exit");
    EXPECT_FALSE(log.on());
    ASSERT_EQ(complaints.size(), 1u) << "said once";
    EXPECT_EQ(complaints[0].rfind("QLB.LOG: ", 0), 0u) << complaints[0];
    EXPECT_EQ(read_file(target), "keep me\n");
  }
}

}  // namespace
}  // namespace qlb
