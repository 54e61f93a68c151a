/*
 * Commits a set of work-file renames in a temporary library, breaks it off on purpose and checks
 * what recovery leaves. The fixture writes an old data file and a new work file for each pair; a
 * callback passed to commit_renames throws at a chosen step, which leaves the record QLB-SORT.CMT
 * on disk. Recovery then runs either directly or through opening the library, and the contents
 * show which side won: a whole record rolls forward to the new files, a damaged one keeps the old.
 * Two tests also hold a session lock meanwhile.
 */
#include "library/commit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "library/file_error.hpp"
#include "library/library_lock.hpp"
#include "library/review_files.hpp"
#include "test_dir.hpp"

namespace qlb {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const Renames kRenames = {
    {"REVIEW.TMP", "REVIEW.QLD"}, {"INDEX.TMP", "INDEX.QLD"}, {"TITLE.TMP", "TITLE.QLD"}};

// A type of its own, so that EXPECT_THROW cannot mistake a FileError from the commit itself for
// the planned interruption.
struct Stop {};

class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [from, to] : kRenames) {
      write_file(dir.file(to), "old " + to);
      write_file(dir.file(from), "new " + to);
    }
  }
  // The data files hold the old (or new) library, whole, and nothing is left over.
  void expect_library(const std::string& which) {
    for (const auto& [from, to] : kRenames) {
      // The contents carry the target's name, so a work file renamed onto the wrong data file
      // fails here too.
      EXPECT_EQ(read_file(dir.file(to)), which + " " + to);
      EXPECT_FALSE(exists(dir.file(from))) << from;
    }
    EXPECT_FALSE(exists(dir.file("QLB-SORT.CMT")));
  }
  // Gets a genuine record by stopping at step 0 in a separate directory, which leaves the
  // fixture's files alone. The text is read before that directory goes out of scope.
  std::string record_text() {
    TempDir other;
    for (const auto& [from, to] : kRenames) write_file(other.file(from), "");
    EXPECT_THROW(commit_renames(other.data(), kRenames,
                                [&](int step) {
                                  if (step == 0) throw Stop();
                                }),
                 Stop);
    return read_file(other.file("QLB-SORT.CMT"));
  }

  TempDir dir;
};

TEST_F(CommitTest, CompleteCommitReplacesTheFiles) {
  commit_renames(dir.data(), kRenames);
  expect_library("new");
  EXPECT_FALSE(recover_pending_commit(dir.data()));
}

TEST_F(CommitTest, InterruptedAfterEachStepRollsForward) {
  // Three renames give four stopping points, 0 to 3. At 3 the record must still exist, so recovery
  // has to cope with renames that are already done.
  for (int stop_at = 0; stop_at <= static_cast<int>(kRenames.size()); ++stop_at) {
    // The previous round used up the work files and made the data files new; both sets must be
    // written again.
    SetUp();
    EXPECT_THROW(commit_renames(dir.data(), kRenames,
                                [&](int step) {
                                  if (step == stop_at) throw Stop();
                                }),
                 Stop);
    ASSERT_TRUE(exists(dir.file("QLB-SORT.CMT"))) << stop_at;
    EXPECT_TRUE(recover_pending_commit(dir.data())) << stop_at;
    expect_library("new");
  }
}

TEST_F(CommitTest, OpeningTheLibraryRollsAnUnfinishedCommitForward) {
  EXPECT_THROW(commit_renames(dir.data(), kRenames,
                              [](int step) {
                                if (step == 1) throw Stop();
                              }),
               Stop);
  ReviewFiles files;
  files.open_review_files(dir.data());
  expect_library("new");
}

TEST_F(CommitTest, StartingDoorWaitsWhileAnotherRollsForward) {
  EXPECT_THROW(commit_renames(dir.data(), kRenames,
                              [](int step) {
                                if (step == 2) throw Stop();
                              }),
               Stop);
  // Another starting door holds the session byte while it rolls forward.
  LibraryLock other(dir.data());
  ASSERT_TRUE(other.try_session_exclusive());
  std::thread other_door([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recover_pending_commit(dir.data());
    other.try_session_shared();
  });
  const auto start = std::chrono::steady_clock::now();
  ReviewFiles files;
  // A FileError must not escape: destroying a std::thread that has not been joined ends the whole
  // program.
  try {
    files.open_review_files(dir.data());
  } catch (const FileError& e) {
    ADD_FAILURE() << e.number << " at " << e.place << ": " << e.what();
  }
  other_door.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  expect_library("new");
}

TEST_F(CommitTest, RunningSortWithItsCommitPendingIsError70) {
  EXPECT_THROW(commit_renames(dir.data(), kRenames,
                              [](int step) {
                                if (step == 1) throw Stop();
                              }),
               Stop);
  LibraryLock sort(dir.data());
  // Unlike the waiting case above, this lock is held throughout the open, so the opener has to
  // give up with an error.
  ASSERT_TRUE(sort.try_session_exclusive());
  ReviewFiles files;
  try {
    files.open_review_files(dir.data());
    FAIL() << "opened during a commit";
  } catch (const FileError& e) {
    EXPECT_EQ(e.number, kErrPermission);
  }
  EXPECT_FALSE(files.is_open());
  // Nothing was touched: the commit stays for its owner.
  EXPECT_TRUE(exists(dir.file("QLB-SORT.CMT")));
  // INDEX.TMP belongs to the second pair, so a stop at step 1 leaves it waiting; its presence
  // shows that the refused open did not roll forward.
  EXPECT_TRUE(exists(dir.file("INDEX.TMP")));
}

TEST_F(CommitTest, RecordIsSelfChecking) {
  const std::string text = record_text();
  EXPECT_EQ(text.substr(0, 16), "QLB-SORT COMMIT\n");
  EXPECT_NE(text.find("REVIEW.TMP\tREVIEW.QLD\n"), std::string::npos);
  ASSERT_GE(text.size(), 13u);
  // The last line is 13 bytes: "END ", eight characters of checksum and the newline.
  EXPECT_EQ(text.substr(text.size() - 13, 4), "END ");
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(CommitTest, TornRecordMeansTheRenamesNeverBegan) {
  const std::string text = record_text();
  const size_t end_line = text.rfind("END ");
  std::vector<std::string> torn;
  // Cuts the record at every length from empty to one byte short, so even a missing final newline
  // counts as torn.
  for (size_t len = 0; len < text.size(); ++len) torn.push_back(text.substr(0, len));
  std::string bad_sum = text;
  bad_sum[end_line + 4] = bad_sum[end_line + 4] == '0' ? '1' : '0';
  torn.push_back(bad_sum);
  std::string changed_name = text;
  // Offset 16 is the first byte after the 16-byte heading line.
  changed_name[0 + 16] = 'X';  // "XEVIEW.TMP": the sum no longer fits
  torn.push_back(changed_name);
  torn.push_back(text + "extra\n");

  for (const std::string& record : torn) {
    SetUp();
    write_file(dir.file("QLB-SORT.CMT"), record);
    // True means that a record was found and dealt with, even though no rename was carried out.
    EXPECT_TRUE(recover_pending_commit(dir.data())) << record.size();
    for (const auto& [from, to] : kRenames) {
      EXPECT_EQ(read_file(dir.file(to)), "old " + to) << record.size();
    }
    EXPECT_FALSE(exists(dir.file("QLB-SORT.CMT")));
    if (record.size() == end_line) {
      // Every rename line was whole: every work file it names is gone.
      for (const auto& [from, to] : kRenames) EXPECT_FALSE(exists(dir.file(from))) << from;
    }
  }
}

TEST_F(CommitTest, NamesMustBePlainFileNames) {
  // A tab separates the two names in a record line and a newline ends it, so a name holding a tab
  // would make the line ambiguous. Slashes would lead out of the library directory.
  for (const Renames& bad : {Renames{{"../x", "REVIEW.QLD"}}, Renames{{"A\tB", "C"}},
                             Renames{{"A", ""}}, Renames{{"A", "x/y"}}}) {
    try {
      commit_renames(dir.data(), bad);
      FAIL() << bad[0].first;
    } catch (const FileError& e) {
      EXPECT_EQ(e.number, kErrBadFileName);
      EXPECT_EQ(e.place, kPlaceCommitName);
    }
  }
  EXPECT_FALSE(exists(dir.file("QLB-SORT.CMT")));
}

}  // namespace
}  // namespace qlb
