// QLB-SORT killed, or failed by the system, at each of its file-changing
// system calls in turn (strace's fault injection), on a library of a few
// hundred reviews. Afterwards the library is the complete old one or the
// complete new one, with the bulletin in step; the next run finishes the job.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/commit.hpp"
#include "library/layout.hpp"
#include "tests/sort/sort_fixture.hpp"

namespace qlb::sort_test {
namespace {

const char* const kLibraryFiles[] = {"REVIEW.QLD", "INDEX.QLD", "TITLE.QLD", "LATEST.QLD"};
// Every call by which the program changes or makes durable a file or a name.
const char* const kChangingCalls[] = {"openat",    "write",    "pwrite64", "fsync",
                                      "fdatasync", "rename",   "renameat", "renameat2",
                                      "unlink",    "unlinkat", "ftruncate"};

using Files = std::map<std::string, std::string>;

Files library_files(const std::string& dir) {
  Files files;
  for (const char* name : kLibraryFiles) files[name] = read_file(dir + "/" + name);
  return files;
}

void copy_dir(const std::string& from, const std::string& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy(entry.path(), to + "/" + entry.path().filename().string(),
                          std::filesystem::copy_options::overwrite_existing);
  }
}

class SortCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tracing_allowed()) GTEST_SKIP() << "strace cannot run here (no ptrace)";
    // 300 reviews in reverse title order, every seventh deleted; a bulletin
    // naming kept, deleted and free records; a file of the sysop's.
    std::vector<std::string> titles;
    for (int i = 300; i >= 1; --i) {
      titles.push_back(i % 7 == 0 ? "" : "Book number " + std::to_string(1000 + i));
    }
    write_library(origin_.path(), library_of(titles));
    std::string latest;
    for (int n : {300, 299, 7, 150, 0, 1, 42, 280, 14, 3}) {
      latest += bulletin_entry("Entry " + std::to_string(n), bulletin_number_field(n));
    }
    write_file(origin_.file("LATEST.QLD"), latest);
    write_file(origin_.file("OLD.TMP"), "the sysop's own file");
    old_ = library_files(origin_.path());

    TempDir done;
    copy_dir(origin_.path(), done.path());
    ASSERT_EQ(run_sort_program(done.path()).exit_status, 0);
    new_ = library_files(done.path());
    ASSERT_NE(new_, old_);
  }

  // How often a complete run makes each call.
  std::map<std::string, int> call_counts() {
    TempDir dir;
    copy_dir(origin_.path(), dir.path());
    std::string set;
    for (const char* call : kChangingCalls) set += std::string(set.empty() ? "" : ",") + call;
    const std::string trace = dir.file("trace.txt");
    const RunResult run =
        run_traced(dir.path(), {"-qq", "-y", "-o", trace, "-e", "trace=" + set});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    std::map<std::string, int> counts;
    std::istringstream lines(read_file(trace));
    for (std::string line; std::getline(lines, line);) {
      const size_t paren = line.find('(');
      if (paren == std::string::npos) continue;
      const std::string call = line.substr(0, paren);
      const int k = ++counts[call];
      if (line.find("/QLB.LOG>") != std::string::npos) log_calls_.insert(call + " #" + std::to_string(k));
    }
    return counts;
  }

  // Calls on QLB.LOG ("write #1"): the run log is best effort, and its
  // failure is no failure of the sort.
  std::set<std::string> log_calls_;

  // "old", "new" or "mixed".
  std::string state(const std::string& dir) {
    const Files files = library_files(dir);
    if (files == old_) return "old";
    if (files == new_) return "new";
    return "mixed";
  }

  // The next run completes the sort and leaves nothing of its own behind.
  void expect_next_run_finishes(const std::string& dir) {
    EXPECT_EQ(run_sort_program(dir).exit_status, 0);
    EXPECT_EQ(state(dir), "new");
    EXPECT_EQ(work_files(dir), std::vector<std::string>{"OLD.TMP"});
    EXPECT_EQ(read_file(dir + "/OLD.TMP"), "the sysop's own file");
  }

  TempDir origin_;
  Files old_, new_;
};

TEST_F(SortCrash, KilledAtAnyCallLeavesOldOrNewLibrary) {
  std::map<std::string, int> outcomes;
  for (const auto& [call, count] : call_counts()) {
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE(call + " #" + std::to_string(k));
      TempDir killed, rerun;
      copy_dir(origin_.path(), killed.path());
      const RunResult run = run_traced(
          killed.path(), {"-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                          "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(k)});
      EXPECT_NE(run.exit_status, 0) << "not killed";
      copy_dir(killed.path(), rerun.path());

      // What the door finds when it starts next (it recovers the same way).
      recover_pending_commit(killed.data());
      const std::string found = state(killed.path());
      EXPECT_NE(found, "mixed");
      ++outcomes[found];
      EXPECT_EQ(read_file(killed.file("OLD.TMP")), "the sysop's own file");

      // QLB-SORT started next recovers by itself and finishes.
      expect_next_run_finishes(rerun.path());
    }
  }
  // The kills fell before and after the commit point.
  EXPECT_GT(outcomes["old"], 0);
  EXPECT_GT(outcomes["new"], 0);
}

TEST_F(SortCrash, FailedCallIsReportedAndLeavesOldOrNewLibrary) {
  std::map<std::string, int> outcomes;
  for (const auto& [call, count] : call_counts()) {
    if (call == "openat") continue;  // also the loader's
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE(call + " #" + std::to_string(k));
      if (log_calls_.count(call + " #" + std::to_string(k)) != 0) continue;
      TempDir dir;
      copy_dir(origin_.path(), dir.path());
      const RunResult run =
          run_traced(dir.path(), {"-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                  "inject=" + call + ":error=ENOSPC:when=" + std::to_string(k)});
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(read_file(dir.file("QLB-SORT.ERR")).substr(0, 9), "Error 61 ");
      const std::string found = state(dir.path());
      EXPECT_NE(found, "mixed");
      ++outcomes[found];
      EXPECT_EQ(work_files(dir.path()), std::vector<std::string>{"OLD.TMP"});
      expect_next_run_finishes(dir.path());
    }
  }
  EXPECT_GT(outcomes["old"], 0);
}

}  // namespace
}  // namespace qlb::sort_test
