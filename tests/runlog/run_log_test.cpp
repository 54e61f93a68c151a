// QLB.LOG: the line format, the size limit with its one older file, several
// processes appending at once, and what the log refuses to write through.
#include "runlog/run_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
      // UTF-8 out: CP437 bytes as their characters, controls and DEL as '?'.
      {"a\r\nb\x1b[2Jc\x7f\xb0", "2026-12-16 20:31:05 QLB[7] node 2: a??b?[2Jc?\u2591\n"},
      // A caller's name typed as UTF-8 C1 controls (CSI, OSC) stays CP437
      // text: C2 9B is "\u252c\u00a2", never U+009B.
      {"caller Eve\xc2\x9b"
       "2J\xc2\x9d"
       "0;x\x07",
       "2026-12-16 20:31:05 QLB[7] node 2: caller Eve\u252c\u00a2"
       "2J\u252c\u00a5"
       "0;x?\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_log_line(when, "QLB[7] node 2", c.event), c.want);

  // After 2038-01-19, where a 32-bit time_t has run out.
  t = {};
  t.tm_year = 2040 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 15;
  t.tm_hour = 10;
  EXPECT_EQ(run_log_line(::timegm(&t), "QLB[7]", "start"), "2040-06-15 10:00:00 QLB[7]: start\n");

  const std::string cut = run_log_line(when, "QLB[7]", std::string(5000, 'x'));
  EXPECT_EQ(cut.size(), kRunLogMaxLine);
  EXPECT_EQ(cut.back(), '\n');
  EXPECT_EQ(cut.find('\n'), cut.size() - 1);
  // Cut at a whole character: three-byte box characters never split.
  const std::string boxes = run_log_line(when, "QLB[7]", std::string(5000, '\xb0'));
  EXPECT_LE(boxes.size(), kRunLogMaxLine);
  const size_t prefix = run_log_line(when, "QLB[7]", "").size() - 1;
  EXPECT_EQ((boxes.size() - 1 - prefix) % 3, 0u) << boxes.size();
}

// Every byte of every line is UTF-8 that a terminal shows as text: no C0
// control but the line end, no DEL, no C1 control (U+0080..U+009F).
TEST(RunLogLine, AnyEventIsCleanUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string line = run_log_line(0, "QLB[7]", all + all);
  for (size_t i = 0; i + 1 < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    ASSERT_FALSE(b < 32 || b == 127) << i;
    if (b < 0x80) {
      ++i;
      continue;
    }
    const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    ASSERT_GE(b, 0xC2) << "a lead byte at " << i;
    char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (int k = 1; k < len; ++k) {
      const auto cont = static_cast<unsigned char>(line.at(i + k));
      ASSERT_EQ(cont & 0xC0, 0x80) << i;
      c = (c << 6) | (cont & 0x3F);
    }
    ASSERT_FALSE(c >= 0x80 && c <= 0x9F) << "a C1 control at " << i;
    i += static_cast<size_t>(len);
  }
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

// QLB.LOG and QLB.LOG.1 as two names of one file: a rename between them
// would succeed doing nothing and every line would be lost. The log is
// refused like a link, and says so.
TEST(RunLog, HardLinkedLogIsRefusedAndSaidOnce) {
  TempDir dir;
  dir.write("QLB.LOG", std::string(500, 'x') + "\n");
  ASSERT_EQ(::link(dir.file("QLB.LOG").c_str(), dir.file("QLB.LOG.1").c_str()), 0);
  std::vector<std::string> complaints;
  RunLog log;
  log.start(dir.data(), "QLB[1]", 100,
            [&](const std::string& text) { complaints.push_back(text); });
  log.write("start");
  log.write("end: exit");
  EXPECT_FALSE(log.on());
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_NE(complaints[0].find("more than one link"), std::string::npos) << complaints[0];
}

// QLB.LOG.1 cannot be replaced (here it is a directory): the log keeps
// growing, and says so once, on standard error and in the next line.
TEST(RunLog, ALogThatCannotRotateSaysSoOnceAndGoesOn) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("QLB.LOG.1").c_str(), 0700), 0);
  std::vector<std::string> complaints;
  RunLog log;
  log.start(dir.data(), "T", 200, [&](const std::string& text) { complaints.push_back(text); });
  for (int i = 1; i <= 10; ++i) log.write("event " + std::to_string(i));
  EXPECT_TRUE(log.on());
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_NE(complaints[0].find("cannot be renamed to QLB.LOG.1"), std::string::npos)
      << complaints[0];
  const std::vector<std::string> lines = lines_of(dir.read("QLB.LOG"));
  ASSERT_EQ(lines.size(), 11u) << "every event, and one note";
  int notes = 0;
  for (const std::string& line : lines) notes += line.find(complaints[0]) != std::string::npos;
  EXPECT_EQ(notes, 1);
  EXPECT_NE(lines.back().find("event 10"), std::string::npos);
}

// Another program holds the rotation lock and never lets go: each line still
// gets written, after a bounded wait.
TEST(RunLog, ALockHeldElsewhereCostsABoundedWait) {
  TempDir dir;
  dir.write("QLB.LOG", "");
  const int holder = ::open(dir.file("QLB.LOG").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  RunLog log;
  log.start(dir.data(), "T", 1024 * 1024, [](const std::string&) {});
  const auto began = std::chrono::steady_clock::now();
  log.write("one");
  log.write("two");
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_LT(took, 3 * kRunLogLockWaitMs / 1000.0);
  EXPECT_EQ(lines_of(dir.read("QLB.LOG")).size(), 2u);
  ::close(holder);
}

}  // namespace
}  // namespace qlb
