// What the door program tells the sysop's log: how each run ended, and every
// failure with its number, its place and the system's reason.
#include <gtest/gtest.h>

#include <new>

#ifdef __linux__
#include <unistd.h>

#include <filesystem>
#endif

#include "door/errors.hpp"
#include "door/exit.hpp"
#include "tests/support/door_fixture.hpp"

namespace qlb::test {
namespace {

TEST(DoorLog, EveryWayOutIsNoted) {
  const struct {
    const char* what;
    const char* keys;
    Step::Fn first;
    std::vector<std::string> log;
  } cases[] = {
      {"exit question answered Y", "Y", exit_question, {"end: exit"}},
      {"silent at a prompt", "", [](Door&) -> Step { throw LeaveDoor{}; }, {"end: idle"}},
      {"silent at a pause", "", [](Door&) -> Step { throw CallerIdle{}; }, {"end: idle"}},
      {"time limit", "", [](Door&) -> Step { throw TimeExpired{}; }, {"end: time limit"}},
      {"hang-up", "", [](Door&) -> Step { throw CarrierLost{}; }, {"end: hang-up"}},
      {"file error",
       "",
       [](Door&) -> Step { throw FileError(61, 230, "REVIEW.QLD: No space left on device"); },
       {"error 61 in line 230: Disk is full! (REVIEW.QLD: No space left on device)",
        "end: error report"}},
      {"out of memory",
       "",
       [](Door&) -> Step { throw std::bad_alloc(); },
       {"error 7 in line 0: Unknown error. (out of memory)", "end: error report"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorFixture f;
    f.start_quietly();
    f.caller.type(c.keys);
    f.caller.hang_up_when_done = false;
    f.run(c.first);
    EXPECT_EQ(f.caller.log_lines, c.log);
  }
}

TEST(DoorLog, RetriedAndSkippedFailuresAreNotedToo) {
  DoorFixture f;
  f.start_quietly();
  int tries = 0;
  guarded(f.door, [&] {
    if (++tries <= 2) throw FileError(70, 201, "QLB.LCK: Resource temporarily unavailable");
  });
  f.caller.error_marker = 53;
  guarded(f.door, [&] { throw FileError(53, 210, "REVIEW.QLD: No such file or directory"); });
  const std::string retried =
      "error 70 in line 201: Permission denied. (QLB.LCK: Resource temporarily unavailable); "
      "retried in 3 s";
  EXPECT_EQ(f.caller.log_lines,
            (std::vector<std::string>{
                retried, retried,
                "error 53 in line 210: File not found. (REVIEW.QLD: No such file or directory); "
                "skipped"}));
}

#ifdef __linux__
// Closes, behind the library's back, the descriptors of the data files open
// in `dir`, so that the library's own close of them fails (EBADF here; EIO
// on a network file system).
int close_data_files_under(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target.parent_path() == fs::canonical(dir) && target.extension() == ".QLD") {
      fds.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  for (int fd : fds) ::close(fd);
  return static_cast<int>(fds.size());
}

// A hang-up whose close of the data files fails still ends the session the
// normal way: the close error and the end in the log, the line handed back
// with door_exit (which restores the terminal), nothing thrown past it.
TEST(DoorLog, HangUpWithAFailingClose) {
  DoorFixture f;
  f.start_quietly();
  f.caller.hang_up_when_done = false;
  ASSERT_EQ(close_data_files_under(f.dir.path()), 3);
  const Step::Fn hang_up = [](Door&) -> Step { throw CarrierLost{}; };
  EXPECT_EQ(f.run(hang_up), 0);
  ASSERT_EQ(f.caller.log_lines.size(), 2u);
  EXPECT_EQ(f.caller.log_lines[0].rfind("error ", 0), 0u);
  EXPECT_NE(f.caller.log_lines[0].find("closing the data files"), std::string::npos)
      << f.caller.log_lines[0];
  EXPECT_EQ(f.caller.log_lines[0].substr(f.caller.log_lines[0].size() - 24),
            "; ignored at the hang-up");
  EXPECT_EQ(f.caller.log_lines[1], "end: hang-up");
  EXPECT_FALSE(f.door.files.is_open());
}
#endif

}  // namespace
}  // namespace qlb::test
