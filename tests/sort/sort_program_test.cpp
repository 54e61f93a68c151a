// The real QLB-SORT run on small libraries: files in, files out, byte for
// byte; the error log; the lock; the sysop's own files.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "library/layout.hpp"
#include "library/library_lock.hpp"
#include "tests/sort/sort_fixture.hpp"

namespace qlb::sort_test {
namespace {

struct FileId {
  ino_t ino;
  long long mtime_ns;
  bool operator==(const FileId& o) const { return ino == o.ino && mtime_ns == o.mtime_ns; }
};

FileId file_id(const std::string& path) {
  struct stat st = {};
  ::stat(path.c_str(), &st);
  return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

std::vector<FileId> data_file_ids(const TempDir& dir) {
  return {file_id(dir.file("REVIEW.QLD")), file_id(dir.file("INDEX.QLD")),
          file_id(dir.file("TITLE.QLD"))};
}

struct Case {
  const char* name;
  std::vector<std::string> titles;       // "" is a blank (deleted) review
  std::optional<std::vector<int>> kept;  // old numbers in the new order; none: nothing to do
};

const Case kCases[] = {
    {"in order and compact", {"Alpha", "Beta", "Gamma"}, std::nullopt},
    {"single review", {"Only"}, std::nullopt},
    {"in order, blank at record 1", {"", "Alpha", "Beta"}, std::vector<int>{2, 3}},
    {"upper-case Z before lower-case a", {"apple", "Zebra"}, std::vector<int>{2, 1}},
    {"leading blank before a letter", {"Alpha", " Zulu"}, std::vector<int>{2, 1}},
    {"equal titles keep their order",
     {"Same", "Beta", "Same", "Alpha", "Same"},
     std::vector<int>{4, 2, 1, 3, 5}},
    {"trailing blanks take part", {"Abc!", "Abc"}, std::vector<int>{2, 1}},
    {"bytes above 127 after letters", {"\xC9t\xE9", "zoo"}, std::vector<int>{2, 1}},
    {"punctuation sorts before the letters, the blank is dropped",
     {"", "!Bang", "Alpha"},
     std::vector<int>{2, 3}},
    {"reverse order with blanks",
     {"Delta", "", "Charlie", "Bravo", "", "Alpha"},
     std::vector<int>{6, 4, 3, 1}},
    {"all blank", {"", "", ""}, std::vector<int>{}},
    {"single blank review", {""}, std::vector<int>{}},
};

TEST(SortProgram, LibrariesInAndOut) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Library before = library_of(c.titles);
    write_library(dir.path(), before);
    const auto ids = data_file_ids(dir);

    const RunResult run = run_sort_program(dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");  // not a terminal: no screen
    EXPECT_TRUE(work_files(dir.path()).empty());
    EXPECT_FALSE(exists(dir.file("QLB-SORT.ERR")));

    if (!c.kept) {
      EXPECT_TRUE(read_library(dir.path()) == before);
      EXPECT_TRUE(data_file_ids(dir) == ids) << "a data file was rewritten";
      EXPECT_FALSE(exists(dir.file("LATEST.QLD")));
    } else {
      EXPECT_TRUE(read_library(dir.path()) == records_of(c.titles, *c.kept));
      // The bulletin was missing: an empty one is left.
      EXPECT_TRUE(exists(dir.file("LATEST.QLD")));
      EXPECT_EQ(read_file(dir.file("LATEST.QLD")), "");
    }
  }
}

TEST(SortProgram, NothingToDoOpensNoBulletinAndCreatesNoWorkFile) {
  if (!tracing_allowed()) GTEST_SKIP() << "strace cannot run here (no ptrace)";
  TempDir dir;
  write_library(dir.path(), library_of({"Alpha", "Beta"}));
  write_file(dir.file("LATEST.QLD"), bulletin_entry("Beta", "    2"));
  const std::string trace = dir.file("trace.txt");
  const RunResult run = run_traced(dir.path(), {"-qq", "-e", "trace=%file", "-o", trace});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const std::string calls = read_file(trace);
  ASSERT_NE(calls.find("REVIEW.QLD"), std::string::npos);  // the trace is real
  EXPECT_EQ(calls.find(".TMP"), std::string::npos) << calls;
  // The data files are looked at (is one a link?) and only read; LATEST.QLD
  // is looked at but never opened.
  std::istringstream lines(calls);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(".QLD") == std::string::npos) continue;
    if (line.find("stat") != std::string::npos &&
        line.find("AT_SYMLINK_NOFOLLOW") != std::string::npos) {
      continue;
    }
    EXPECT_EQ(line.find("LATEST.QLD"), std::string::npos) << line;
    EXPECT_NE(line.find("O_RDONLY"), std::string::npos) << line;
  }
}

// A power cut can leave one file of a record without its last write. REVIEW.QLD
// is the record of truth: a review whose TITLE (or INDEX) record was lost is
// kept and its records derived again, never dropped for a blank title; a
// record whose REVIEW blanking reached the disk is dropped.
TEST(SortProgram, ReviewFileIsTheRecordOfTruth) {
  const std::vector<std::string> titles = {"Delta", "Bravo", "Alpha", "Charlie"};
  struct Row {
    const char* name;
    bool in_order;             // titles 2..4 only (already in order) when set
    bool blank_title, blank_index, blank_review;  // what record 2 lost
    std::vector<int> kept;
  } rows[] = {
      {"title lost", false, true, false, false, {3, 2, 4, 1}},
      {"index and title lost", false, true, true, false, {3, 2, 4, 1}},
      {"index lost, nothing to sort", true, false, true, false, {2, 3, 4}},
      {"title lost, nothing else to do", true, true, false, false, {2, 3, 4}},
      {"review blanked, the others not", false, false, false, true, {3, 4, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::vector<std::string> used =
        row.in_order ? std::vector<std::string>{"", "Alpha", "Bravo", "Charlie"} : titles;
    // In order: the records tagged 2..4, titled Alpha, Bravo, Charlie.
    Library lib = row.in_order ? records_of(used, {2, 3, 4}) : library_of(titles);
    auto blank = [](std::string& file, int len) { file.replace(len, len, std::string(len, ' ')); };
    if (row.blank_title) blank(lib.title, kTitleLen);
    if (row.blank_index) blank(lib.index, kIndexLen);
    if (row.blank_review) blank(lib.review, kReviewLen);
    write_library(dir.path(), lib);

    ASSERT_EQ(run_sort_program(dir.path()).exit_status, 0);
    const Library got = read_library(dir.path());
    Library want = row.in_order ? records_of(used, {2, 3, 4}) : records_of(titles, row.kept);
    EXPECT_EQ(got.review, want.review);
    EXPECT_EQ(got.title, want.title);
    ASSERT_EQ(got.index.size(), want.index.size());
    for (size_t k = 0; k < row.kept.size(); ++k) {
      const std::string have = got.index.substr(k * kIndexLen, kIndexLen);
      const std::string expect = want.index.substr(k * kIndexLen, kIndexLen);
      // A record derived again carries the index its review gives.
      const bool rebuilt = have != expect;
      if (rebuilt) {
        EXPECT_EQ(have.substr(3), "12311999") << k;
        EXPECT_EQ(got.review.substr(k * kReviewLen + 10, 60), got.title.substr(k * kTitleLen, 60));
      }
    }
  }
}

// Records no door could have written (zeros a lost write left, a control
// byte in the title, reviewer or date) are dropped and said so in
// QLB-SORT.ERR; their bulletin entries go with them; CP437 text stays.
TEST(SortProgram, RecordsThatCannotBeReviewsAreDroppedAndReported) {
  TempDir dir;
  Library lib = library_of({"Delta", "Zeros", "\xC9t\xE9 \xDA\xC4\xBF", "Tab", "Alpha"});
  lib.review.replace(kReviewLen, kReviewLen, std::string(kReviewLen, '\0'));
  lib.index.replace(kIndexLen, kIndexLen, std::string(kIndexLen, '\0'));
  lib.title.replace(kTitleLen, kTitleLen, std::string(kTitleLen, '\0'));
  lib.review[3 * kReviewLen + 10] = '\t';  // record 4's title
  lib.title[3 * kTitleLen] = '\t';
  write_library(dir.path(), lib);
  write_file(dir.file("LATEST.QLD"), bulletin_entry("Zeros", "    2") +
                                         bulletin_entry("Delta", "    1"));

  const RunResult run = run_sort_program(dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("2 record(s) that cannot be reviews dropped (old numbers 2 4)"),
            std::string::npos)
      << run.output;
  const Library want = records_of({"Delta", "Zeros", "\xC9t\xE9 \xDA\xC4\xBF", "Tab", "Alpha"},
                                  {5, 1, 3});
  EXPECT_TRUE(read_library(dir.path()) == want);
  const std::string log = read_file(dir.file("QLB-SORT.ERR"));
  ASSERT_EQ(log.size(), 128u);
  EXPECT_EQ(log.substr(0, 25), fit("Error 63 in line 110", 25));
  EXPECT_EQ(trim_right(log.substr(25, 101)), "2 records that cannot be reviews dropped: 2 4");
  EXPECT_EQ(read_file(dir.file("LATEST.QLD")),
            bulletin_entry("Delta", "    2") + bulletin_entry(std::string(72, '.'), "    0"));
}

TEST(SortProgram, BulletinFollowsTheNewNumbers) {
  // Old 1 and 5 are blank; Alpha 3 -> 1, Bravo 6 -> 2, Charlie 4 -> 3, Delta 2 -> 4.
  TempDir dir;
  const std::vector<std::string> titles = {"", "Delta", "Alpha", "Charlie", "", "Bravo"};
  write_library(dir.path(), library_of(titles));
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"    2", "    4"},                      // kept
      {"     ", "     "},                      // blank field
      {"    0", "    0"},                      // free slot
      {"    1", nullptr},                      // a dropped blank review: taken out
      {"    6", "    2"}, {"   99", "   99"},  // past the old count: left alone
      {"3    ", "    1"},                      // read as a number, written right-aligned
      {"    4", "    3"}, {"    5", nullptr},  // the other dropped review
      {"    3", "    1"},
  };
  std::string in, want;
  for (const Row& row : rows) {
    in += bulletin_entry("Entry", row.in);
    if (row.out) want += bulletin_entry("Entry", row.out);
  }
  // The two entries taken out leave two free slots at the end of the ten.
  want += std::string(72, '.') + "    0" + std::string(72, '.') + "    0";
  in += bulletin_entry("Entry", "    2");  // entry 11: never examined
  want += bulletin_entry("Entry", "    2");
  in += "half an entry    2";  // an incomplete tail is copied as it is
  want += "half an entry    2";
  write_file(dir.file("LATEST.QLD"), in);

  ASSERT_EQ(run_sort_program(dir.path()).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("LATEST.QLD")), want);
  EXPECT_TRUE(read_library(dir.path()) == records_of(titles, {3, 6, 4, 2}));
}

TEST(SortProgram, MissingOrEmptyReviewFile) {
  struct Row {
    const char* name;
    std::optional<std::string> review;  // none: missing
    std::optional<std::string> after;   // none: missing afterwards
  } rows[] = {
      {"missing stays missing", std::nullopt, std::nullopt},
      {"empty is deleted", std::string(), std::nullopt},
      // Less than half a record counts as none, but its bytes are kept.
      {"a fragment is kept", std::string(600, 'x'), std::string(600, 'x')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_file(dir.file("INDEX.QLD"), library_of({"Beta", "Alpha"}).index);
    write_file(dir.file("TITLE.QLD"), library_of({"Beta", "Alpha"}).title);
    write_file(dir.file("LATEST.QLD"), bulletin_entry("Beta", "    1"));
    if (row.review) write_file(dir.file("REVIEW.QLD"), *row.review);
    auto others = snapshot(dir.path());
    others.erase("REVIEW.QLD");

    EXPECT_EQ(run_sort_program(dir.path()).exit_status, 0);
    auto after = snapshot(dir.path());
    EXPECT_EQ(exists(dir.file("REVIEW.QLD")), row.after.has_value());
    if (row.after) {
      EXPECT_EQ(after["REVIEW.QLD"], *row.after);
    }
    after.erase("REVIEW.QLD");
    EXPECT_EQ(after, others);
  }
}

TEST(SortProgram, PartialLastReviewIsCopiedBlankFilled) {
  // 2 records and 700 bytes count as 3 reviews; the third reads blank-filled.
  TempDir dir;
  const std::vector<std::string> titles = {"Charlie", "Bravo", "Alpha"};
  Library lib = library_of(titles);
  const std::string third = lib.review.substr(2 * kReviewLen, 700);
  lib.review.resize(2 * kReviewLen + 700);
  write_library(dir.path(), lib);

  ASSERT_EQ(run_sort_program(dir.path()).exit_status, 0);
  const Library want = records_of(titles, {3, 2, 1});
  const Library got = read_library(dir.path());
  EXPECT_EQ(got.review.substr(0, kReviewLen), third + std::string(kReviewLen - 700, ' '));
  EXPECT_EQ(got.review.substr(kReviewLen), want.review.substr(kReviewLen));
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.title, want.title);
}

// After an error: the log names it, exit status 1, every other file as it was
// and no work file left.
void expect_failed_unchanged(const TempDir& dir, const std::map<std::string, std::string>& before,
                             const RunResult& run, const std::string& text) {
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "");
  const std::string log = read_file(dir.file("QLB-SORT.ERR"));
  ASSERT_GE(log.size(), 128u);
  EXPECT_EQ(log.substr(0, 25), fit(text, 25));
  auto after = snapshot(dir.path());
  after.erase("QLB-SORT.ERR");
  auto want = before;
  want.erase("QLB-SORT.ERR");
  EXPECT_EQ(after, want);
  EXPECT_TRUE(work_files(dir.path()).empty());
}

std::vector<std::string> reverse_titles(int count) {
  std::vector<std::string> titles;
  for (int i = count; i >= 1; --i) titles.push_back("Title " + std::to_string(100000 + i));
  return titles;
}

TEST(SortProgram, CapacityIs5000Reviews) {
  TempDir dir;
  write_library(dir.path(), library_of(reverse_titles(5001)));
  write_file(dir.file("LATEST.QLD"), bulletin_entry("Entry", "    7"));
  // An older, longer log keeps everything after its first record.
  const std::string old_log(300, 'x');
  write_file(dir.file("QLB-SORT.ERR"), old_log);
  const auto before = snapshot(dir.path());

  expect_failed_unchanged(dir, before, run_sort_program(dir.path()), "Error 9 in line 104");
  const std::string log = read_file(dir.file("QLB-SORT.ERR"));
  EXPECT_EQ(log.size(), 300u);
  EXPECT_EQ(log.substr(128), old_log.substr(128));

  TempDir full;
  write_library(full.path(), library_of(reverse_titles(5000)));
  EXPECT_EQ(run_sort_program(full.path()).exit_status, 0);
  EXPECT_EQ(read_file(full.file("TITLE.QLD")).substr(0, 12), "Title 100001");
}

TEST(SortProgram, FullDiskLeavesTheOldLibrary) {
  TempDir dir;
  write_library(dir.path(), library_of(reverse_titles(300)));  // REVIEW.TMP: 370 KB
  write_file(dir.file("LATEST.QLD"), bulletin_entry("Entry", "    7"));
  const auto before = snapshot(dir.path());
  expect_failed_unchanged(dir, before, run_sort_program(dir.path(), 64 * 1024),
                          "Error 61 in line 105");
}

// REVIEW.QLD is the record of truth: a short or missing INDEX.QLD or
// TITLE.QLD is rebuilt from it (as the door does), and the sort then keeps
// every review.
TEST(SortProgram, ShortOrMissingIndexOrTitleIsRebuiltFromTheReviews) {
  struct Row {
    const char* name;
    const char* file;
    std::optional<std::string> bytes;  // none: removed
  } rows[] = {
      {"title file one record short", "TITLE.QLD",
       library_of({"B", "", "A"}).title.substr(0, 60)},
      {"index file one byte short", "INDEX.QLD", library_of({"B", "", "A"}).index.substr(0, 32)},
      {"index file missing", "INDEX.QLD", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_library(dir.path(), library_of({"B", "", "A"}));
    if (row.bytes) {
      write_file(dir.file(row.file), *row.bytes);
    } else {
      ::unlink(dir.file(row.file).c_str());
    }
    EXPECT_EQ(run_sort_program(dir.path()).exit_status, 0);
    const Library sorted = read_library(dir.path()), expected = records_of({"B", "", "A"}, {3, 1});
    EXPECT_EQ(sorted.review, expected.review);
    EXPECT_EQ(sorted.title, expected.title);
    // A rebuilt index record is derived from its review: live, never blank.
    ASSERT_EQ(sorted.index.size(), 2u * kIndexLen);
    for (int k = 0; k < 2; ++k)
      EXPECT_NE(sorted.index.substr(k * kIndexLen, kIndexLen), std::string(kIndexLen, ' '));
  }
}

TEST(SortProgram, RunningDoorHoldsItOff) {
  TempDir dir;
  write_library(dir.path(), library_of({"Beta", "", "Alpha"}));
  write_file(dir.file("LATEST.QLD"), bulletin_entry("Entry", "    3"));
  const auto before = snapshot(dir.path());
  {
    LibraryLock door(dir.data());
    ASSERT_TRUE(door.try_session_shared());
    expect_failed_unchanged(dir, before, run_sort_program(dir.path()), "Error 70 in line 101");
  }
  // Once the door has gone, the sort runs.
  EXPECT_EQ(run_sort_program(dir.path()).exit_status, 0);
  EXPECT_TRUE(read_library(dir.path()) == records_of({"Beta", "", "Alpha"}, {3, 1}));
}

// --wait: a door that leaves within the wait lets the sort run; one that
// stays gives error 70 after the wait, with nothing changed.
TEST(SortProgram, WaitsForDoorsToLeave) {
  TempDir dir;
  write_library(dir.path(), library_of({"Beta", "", "Alpha"}));
  LibraryLock door(dir.data());
  ASSERT_TRUE(door.try_session_shared());
  std::thread leaving([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    door.release_session();
  });
  const RunResult left = run_in(dir.path(), {kSortProgram, "--wait", "30"});
  leaving.join();
  EXPECT_EQ(left.exit_status, 0) << left.output;
  EXPECT_EQ(left.output,
            "QLB-SORT: the library is in use by a door; waiting up to 30 seconds for it to close\n");
  EXPECT_TRUE(read_library(dir.path()) == records_of({"Beta", "", "Alpha"}, {3, 1}));
  EXPECT_FALSE(exists(dir.file("QLB-SORT.ERR")));

  write_library(dir.path(), library_of({"Beta", "", "Alpha"}));
  const auto before = snapshot(dir.path());
  ASSERT_TRUE(door.try_session_shared());
  const auto start = std::chrono::steady_clock::now();
  const RunResult stayed = run_in(dir.path(), {kSortProgram, "--wait=2"});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(stayed.exit_status, 1);
  EXPECT_EQ(read_file(dir.file("QLB-SORT.ERR")).substr(0, 25), fit("Error 70 in line 101", 25));
  auto after = snapshot(dir.path());
  after.erase("QLB-SORT.ERR");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(work_files(dir.path()).empty());

  // Both runs in QLB.LOG, each from its start to its end.
  const std::string log = read_file(dir.file("QLB.LOG"));
  EXPECT_TRUE(std::regex_match(
      log, std::regex(R"((\S+ \S+ QLB-SORT\[\d+\]: .*\n){6})")))
      << log;
  for (const char* event :
       {": start, waiting up to 30 s for doors\n", ": end: sorted\n",
        ": start, waiting up to 2 s for doors\n",
        ": the library is in use by a door; waiting up to 2 seconds for it to close\n",
        ": end: Error 70 in line 101: the library is in use by a door\n"}) {
    EXPECT_NE(log.find(event), std::string::npos) << event;
  }
}

TEST(SortProgram, CommandLine) {
  TempDir dir;
  write_library(dir.path(), library_of({"Beta", "Alpha"}));
  const RunResult help = run_in(dir.path(), {kSortProgram, "-h"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.output.rfind("usage: QLB-SORT [--wait SECONDS] [DIRECTORY]\n", 0), 0u);
  for (const std::vector<std::string>& wrong :
       std::vector<std::vector<std::string>>{{"--wait"},
                                             {"--wait", "soon"},
                                             {"--wait", "-1"},
                                             {"--wait=86401"},
                                             {"-x"},
                                             {dir.path(), dir.path()}}) {
    std::vector<std::string> argv{kSortProgram};
    argv.insert(argv.end(), wrong.begin(), wrong.end());
    const RunResult run = run_in(dir.path(), argv);
    EXPECT_EQ(run.exit_status, 2) << wrong[0];
    EXPECT_EQ(run.output.rfind("usage: QLB-SORT", 0), 0u) << wrong[0];
  }
  EXPECT_TRUE(read_library(dir.path()) == library_of({"Beta", "Alpha"})) << "nothing ran";
  EXPECT_EQ(run_in(dir.path(), {kSortProgram, "--wait", "0", dir.path()}).exit_status, 0);
  EXPECT_TRUE(read_library(dir.path()) == records_of({"Beta", "Alpha"}, {2, 1}));
}

TEST(SortProgram, SysopsOwnFilesAreLeftAlone) {
  TempDir dir, elsewhere;
  write_library(dir.path(), library_of({"Alpha", "Beta"}));
  const std::string latest = bulletin_entry("Beta", "    2") + bulletin_entry("Alpha", "    1");
  write_file(dir.file("LATEST.QLD"), latest);
  write_file(dir.file("OLD.TMP"), "the sysop's notes");
  write_file(dir.file("LATEST.TMP"), std::string(770, 'S'));
  write_file(elsewhere.file("target"), "not to be written through");
  ASSERT_EQ(::symlink(elsewhere.file("target").c_str(), dir.file("REVIEW.TMP").c_str()), 0);

  // Nothing to do: nothing touched.
  const auto before = snapshot(dir.path());
  ASSERT_EQ(run_sort_program(dir.path()).exit_status, 0);
  EXPECT_EQ(snapshot(dir.path()), before);

  // A rewrite: the work-file names are this program's, but nothing else is
  // used, and nothing of the stray files reaches a data file.
  write_library(dir.path(), library_of({"", "Beta", "Alpha"}));
  write_file(dir.file("LATEST.QLD"),
             bulletin_entry("Beta", "    2") + bulletin_entry("Alpha", "    3"));
  ASSERT_EQ(run_sort_program(dir.path()).exit_status, 0);
  EXPECT_TRUE(read_library(dir.path()) == records_of({"", "Beta", "Alpha"}, {3, 2}));
  EXPECT_EQ(read_file(dir.file("LATEST.QLD")),
            bulletin_entry("Beta", "    2") + bulletin_entry("Alpha", "    1"));
  EXPECT_EQ(read_file(dir.file("OLD.TMP")), "the sysop's notes");
  EXPECT_FALSE(exists(dir.file("OLD.QLD")));
  EXPECT_EQ(read_file(elsewhere.file("target")), "not to be written through");
  EXPECT_EQ(work_files(dir.path()), std::vector<std::string>{"OLD.TMP"});
}

// A data file that is the sysop's symbolic link: the sort would replace the
// link and leave the library it points to unsorted, so it refuses before it
// changes anything, and names the file. With the file itself in its place,
// the same library sorts.
TEST(SortProgram, LinkedDataFileIsRefusedAndKept) {
  for (const char* name : {"REVIEW.QLD", "INDEX.QLD", "TITLE.QLD", "LATEST.QLD"}) {
    SCOPED_TRACE(name);
    TempDir dir, big;
    write_library(dir.path(), library_of({"Beta", "", "Alpha"}));
    write_file(dir.file("LATEST.QLD"), bulletin_entry("Alpha", "    3"));
    const std::string content = read_file(dir.file(name));
    write_file(big.file(name), content);
    ASSERT_EQ(::unlink(dir.file(name).c_str()), 0);
    ASSERT_EQ(::symlink(big.file(name).c_str(), dir.file(name).c_str()), 0);
    const auto before = snapshot(dir.path());

    const RunResult run = run_sort_program(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find(std::string(name) + ": a symbolic link; refused"), std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir.file("QLB-SORT.ERR")).substr(0, 25), fit("Error 75 in line 109", 25));
    struct stat st = {};
    ASSERT_EQ(::lstat(dir.file(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(big.file(name)), content);
    auto after = snapshot(dir.path());
    after.erase("QLB-SORT.ERR");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(work_files(dir.path()).empty());

    // The file itself in the data directory: sorted as usual.
    ASSERT_EQ(::unlink(dir.file(name).c_str()), 0);
    write_file(dir.file(name), content);
    ASSERT_EQ(run_sort_program(dir.path()).exit_status, 0);
    EXPECT_TRUE(read_library(dir.path()) == records_of({"Beta", "", "Alpha"}, {3, 1}));
    EXPECT_EQ(read_file(dir.file("LATEST.QLD")), bulletin_entry("Alpha", "    1"));
  }
}

TEST(SortProgram, ReplacedFilesKeepTheirPermissions) {
  TempDir dir;
  write_library(dir.path(), library_of({"Beta", "Alpha"}));
  write_file(dir.file("LATEST.QLD"), bulletin_entry("Beta", "    1"));
  // The permission bits, but never setuid, setgid or sticky.
  const struct {
    const char* name;
    mode_t mode, after;
  } files[] = {{"REVIEW.QLD", 04640, 0640},
               {"INDEX.QLD", 0604, 0604},
               {"TITLE.QLD", 02660, 0660},
               {"LATEST.QLD", 01600, 0600}};
  for (const auto& f : files) ASSERT_EQ(::chmod(dir.file(f.name).c_str(), f.mode), 0);
  ASSERT_EQ(run_sort_program(dir.path()).exit_status, 0);
  ASSERT_EQ(read_file(dir.file("LATEST.QLD")), bulletin_entry("Beta", "    2"));
  for (const auto& f : files) {
    struct stat st = {};
    ::stat(dir.file(f.name).c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, f.after) << f.name;
  }
}

TEST(SortProgram, DirectoryArgument) {
  TempDir dir, cwd;
  write_library(dir.path(), library_of({"Beta", "Alpha"}));
  EXPECT_EQ(run_in(cwd.path(), {kSortProgram, dir.path()}).exit_status, 0);
  EXPECT_TRUE(read_library(dir.path()) == records_of({"Beta", "Alpha"}, {2, 1}));

  write_library(dir.path(), library_of({"Beta", "Alpha"}));
  const RunResult wrong = run_in(cwd.path(), {kSortProgram, dir.path(), "extra"});
  EXPECT_EQ(wrong.exit_status, 2);
  EXPECT_TRUE(read_library(dir.path()) == library_of({"Beta", "Alpha"}));
}

TEST(SortProgram, ScreenOnlyOnATerminal) {
  TempDir dir;
  write_library(dir.path(), library_of({"Beta", "Alpha"}));
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(kSortProgram, kSortProgram, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  char buf[256];
  ssize_t got;
  while ((got = ::read(master, buf, sizeof buf)) > 0) screen.append(buf, static_cast<size_t>(got));
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(screen,
            "\x1b[2J\x1b[H"
            "\x1b[8;29HQuilbury Sort Program"
            "\x1b[10;28HSorting files, please wait"
            "\x1b[2J\x1b[H");
  EXPECT_TRUE(read_library(dir.path()) == records_of({"Beta", "Alpha"}, {2, 1}));
}

}  // namespace
}  // namespace qlb::sort_test
