#include "library/review_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "library/bulletin.hpp"
#include "library/file_error.hpp"
#include "library/library_lock.hpp"
#include "test_dir.hpp"

namespace qlb {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

ReviewRecord review(const std::string& title, const std::string& reviewer = "Ann Example") {
  ReviewRecord r;
  r[kCopyrightDate] = "01-01-1980";
  r[kTitle] = title;
  r[kSubject] = "12";
  r[kBookType] = "2";
  r[kAuthors] = "Some Author";
  r[kPublisher] = "Some House";
  r[kReviewer] = reviewer;
  r[kEntryDate] = "03-04-2026";
  r[kFirstTextLine] = "First line of " + title;
  r[kFirstTextLine + 1] = "Second line.";
  return r;
}

class ReviewFilesTest : public ::testing::Test {
 protected:
  void open() { files.open_review_files(dir.data()); }
  // Stores a review where a door would: at the first free record.
  int store(const std::string& title) {
    files.refresh_record_count();
    return files.store_new_review(review(title), files.first_free_record());
  }
  std::string bytes(const std::string& name) { return read_file(dir.file(name)); }

  TempDir dir;
  ReviewFiles files;
};

TEST_F(ReviewFilesTest, OpenCreatesFilesAndFirstReviewIsRecordOne) {
  open();
  EXPECT_TRUE(files.is_open());
  EXPECT_EQ(files.record_count(), 0);
  for (const char* name : {"REVIEW.QLD", "INDEX.QLD", "TITLE.QLD"}) {
    EXPECT_TRUE(exists(dir.file(name))) << name;
    EXPECT_EQ(bytes(name).size(), 0u) << name;
  }
  EXPECT_EQ(files.first_free_record(), 1);
  EXPECT_EQ(files.store_new_review(review("Dune"), 1), 1);
  EXPECT_EQ(files.record_count(), 1);
  EXPECT_EQ(bytes("REVIEW.QLD"), review_bytes(review("Dune")));
  EXPECT_EQ(bytes("INDEX.QLD"),
            "122"
            "03042026");
  EXPECT_EQ(bytes("TITLE.QLD"), "Dune" + std::string(56, ' '));
  files.close_review_files();
  EXPECT_FALSE(files.is_open());
}

TEST_F(ReviewFilesTest, LoadGivesFullWidthEntries) {
  open();
  ReviewRecord r = review(std::string(60, 'T'));
  files.store_new_review(r, 1);
  const ReviewRecord back = files.load_review(1);
  EXPECT_EQ(back[kTitle], std::string(60, 'T'));
  EXPECT_EQ(back[kFirstTextLine + 1], "Second line." + std::string(61, ' '));
  for (int k = 3; k <= kEntries; ++k) EXPECT_EQ(back[k], fit(r[k], kEntryWidth[k])) << k;
  EXPECT_EQ(files.read_title_record(1), std::string(60, 'T'));
  const IndexRecord ix = files.read_index_record(1);
  EXPECT_EQ(ix.subject + ix.book_type + ix.index_date, "12203042026");
}

TEST_F(ReviewFilesTest, RecordCountFromLengthIsRoundedToNearest) {
  static const struct {
    long long length;
    int count;
  } cases[] = {
      {0, 0},
      {1, 0},
      {616, 0},
      {617, 1},  // exact half rounds up
      {1234, 1},
      {3 * 1234, 3},
      {3 * 1234 + 700, 4},
      {3 * 1234 + 600, 3},
      {3 * 1234 + 617, 4},
      {3 * 1234 + 616, 3},
      {32767LL * 1234, 32767},
      {40000LL * 1234, 32767},  // capped at 16 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record_count_for_length(c.length), c.count) << c.length;
  }
  // Through the open file, and again after the file grew behind our back.
  write_file(dir.file("REVIEW.QLD"), std::string(3 * 1234 + 700, 'x'));
  open();
  EXPECT_EQ(files.record_count(), 4);
  ASSERT_EQ(truncate(dir.file("REVIEW.QLD").c_str(), 9 * 1234), 0);
  EXPECT_EQ(files.record_count(), 4);
  EXPECT_EQ(files.refresh_record_count(), 9);
}

TEST_F(ReviewFilesTest, PartialLastRecordReadsPaddedAndSurvivesAnAppend) {
  const std::string partial(700, 'p');
  write_file(dir.file("REVIEW.QLD"), std::string(3 * 1234, 'r') + partial);
  open();
  ASSERT_EQ(files.record_count(), 4);
  EXPECT_EQ(review_bytes(files.load_review(4)), partial + std::string(534, ' '));
  EXPECT_EQ(files.store_new_review(review("Next"), 5), 5);
  const std::string all = bytes("REVIEW.QLD");
  ASSERT_EQ(all.size(), 5u * 1234);
  // The gap after the partial record is blanks, not zero bytes.
  EXPECT_EQ(all.substr(3 * 1234, 1234), partial + std::string(534, ' '));
  EXPECT_EQ(all.substr(4 * 1234), review_bytes(review("Next")));
}

TEST_F(ReviewFilesTest, ShortIndexAndTitleFilesAreDerivedFromReviewsAndReadBlankPastTheEnd) {
  write_file(dir.file("REVIEW.QLD"), std::string(3 * 1234, 'r'));
  write_file(dir.file("INDEX.QLD"), "01101011990");
  write_file(dir.file("TITLE.QLD"), "");
  open();
  ASSERT_EQ(files.record_count(), 3);
  // Records 2 and 3 come from their reviews; record 1's index is kept.
  EXPECT_EQ(bytes("INDEX.QLD"), "01101011990" + std::string(22, 'r'));
  EXPECT_EQ(bytes("TITLE.QLD"), std::string(180, 'r'));
  const std::vector<std::string> set = files.read_title_set(1, 20);
  ASSERT_EQ(set.size(), 20u);
  for (int k = 3; k < 20; ++k) EXPECT_EQ(set[k], std::string(60, ' ')) << k;
  // No review counts as free: the next one is appended.
  EXPECT_EQ(files.first_free_record(), 4);
  EXPECT_EQ(files.store_new_review(review("Four"), 4), 4);
  EXPECT_EQ(bytes("TITLE.QLD"), std::string(180, 'r') + fit("Four", 60));
}

TEST_F(ReviewFilesTest, BlankRecordsAreReusedFirst) {
  open();
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(store("Book " + std::to_string(i)), i);
  ASSERT_TRUE(files.blank_review(3, files.load_review(3)));
  EXPECT_EQ(files.record_count(), 5);
  EXPECT_EQ(files.first_free_record(), 3);
  EXPECT_EQ(files.store_new_review(review("Into three"), 3), 3);
  EXPECT_EQ(files.record_count(), 5);
  EXPECT_EQ(store("Six"), 6);
  // Deleting the last record leaves it blank and the next review reuses it.
  ASSERT_TRUE(files.blank_review(6, files.load_review(6)));
  EXPECT_EQ(files.record_count(), 6);
  EXPECT_EQ(bytes("REVIEW.QLD").size(), 6u * 1234);
  EXPECT_EQ(store("Again six"), 6);
  EXPECT_EQ(files.read_title_record(6), fit("Again six", 60));
}

TEST_F(ReviewFilesTest, TargetTakenByAnotherNodeGoesToTheNextFreeRecord) {
  open();
  for (int i = 1; i <= 5; ++i) store("Book " + std::to_string(i));
  files.blank_review(2, files.load_review(2));
  files.blank_review(4, files.load_review(4));

  ReviewFiles other;
  other.open_review_files(dir.data());
  // Both nodes chose record 2 when their entry began; the other saves first.
  const int mine = files.first_free_record();
  ASSERT_EQ(mine, 2);
  EXPECT_EQ(other.store_new_review(review("Theirs"), other.first_free_record()), 2);
  EXPECT_EQ(files.store_new_review(review("Mine"), mine), 4);
  // Both chose to append as record 6.
  EXPECT_EQ(other.store_new_review(review("Theirs 6"), 6), 6);
  EXPECT_EQ(files.store_new_review(review("Mine 6"), 6), 7);
  EXPECT_EQ(files.record_count(), 7);
  EXPECT_EQ(files.read_title_record(2), fit("Theirs", 60));
  EXPECT_EQ(files.read_title_record(4), fit("Mine", 60));
  EXPECT_EQ(files.read_title_record(6), fit("Theirs 6", 60));
  EXPECT_EQ(files.read_title_record(7), fit("Mine 6", 60));
  // A target beyond the end (a stale count) is not free either.
  EXPECT_EQ(files.store_new_review(review("Far"), 20), 8);
}

TEST_F(ReviewFilesTest, BlankReviewOnlyWhenTheConfirmedReviewIsStillThere) {
  open();
  for (int i = 1; i <= 9; ++i) store("Book " + std::to_string(i));
  const std::string review_before = bytes("REVIEW.QLD");
  const ReviewRecord shown = files.load_review(5);

  ReviewRecord other_title = shown;
  other_title[kTitle] = "Book 6";
  ReviewRecord other_reviewer = shown;
  other_reviewer[kReviewer] = "Somebody Else";
  EXPECT_FALSE(files.blank_review(5, other_title));
  EXPECT_FALSE(files.blank_review(5, other_reviewer));
  EXPECT_FALSE(files.blank_review(10, shown));  // past the end
  EXPECT_EQ(bytes("REVIEW.QLD"), review_before);

  // The caller's copy may be as typed or as loaded (full width).
  ReviewRecord trimmed = shown;
  trimmed[kTitle] = "Book 5";
  trimmed[kReviewer] = "Ann Example";
  EXPECT_TRUE(files.blank_review(5, trimmed));
  EXPECT_EQ(files.record_count(), 9);
  const std::string review_after = bytes("REVIEW.QLD");
  ASSERT_EQ(review_after.size(), 9u * 1234);
  EXPECT_EQ(review_after.substr(4 * 1234, 1234), std::string(1234, ' '));
  EXPECT_EQ(review_after.substr(0, 4 * 1234), review_before.substr(0, 4 * 1234));
  EXPECT_EQ(review_after.substr(5 * 1234), review_before.substr(5 * 1234));
  EXPECT_EQ(bytes("INDEX.QLD").substr(44, 11), std::string(11, ' '));
  EXPECT_EQ(bytes("TITLE.QLD").substr(240, 60), std::string(60, ' '));
  EXPECT_EQ(bytes("INDEX.QLD").size(), 99u);
  EXPECT_EQ(bytes("TITLE.QLD").size(), 540u);
  // Once blank, another node's stale confirmation no longer matches.
  EXPECT_FALSE(files.blank_review(5, shown));
}

TEST_F(ReviewFilesTest, ScanIndexVisitsEveryRecordInOrderAcrossBlocks) {
  // 6000 records: more than one 64 KiB block of index records.
  const int count = 6000;
  std::string index;
  for (int n = 1; n <= count; ++n) {
    char rec[12];
    snprintf(rec, sizeof rec, "%2d%d%08d", n % 54 + 1, n % 3 + 1, n);
    index += rec;
  }
  // The last index record is missing; its review is blank, so the record
  // rebuilt from it is blank too.
  write_file(dir.file("INDEX.QLD"), index.substr(0, (count - 1) * 11));
  write_file(dir.file("REVIEW.QLD"), "");
  ASSERT_EQ(truncate(dir.file("REVIEW.QLD").c_str(), (count - 1) * 1234LL), 0);
  {
    std::ofstream out(dir.file("REVIEW.QLD"), std::ios::app | std::ios::binary);
    out << std::string(1234, ' ');
  }
  open();
  int expected = 1;
  files.scan_index([&](int n, const IndexRecord& ix) {
    EXPECT_EQ(n, expected);
    const std::string got = ix.subject + ix.book_type + ix.index_date;
    EXPECT_EQ(got, n < count ? index.substr((n - 1) * 11, 11) : std::string(11, ' ')) << n;
    ++expected;
    return true;
  });
  EXPECT_EQ(expected, count + 1);
  int visited = 0;
  files.scan_index([&](int n, const IndexRecord&) {
    ++visited;
    return n < 10;
  });
  EXPECT_EQ(visited, 10);
  EXPECT_EQ(files.first_free_record(), count);
}

TEST_F(ReviewFilesTest, ReadTitleSetGivesTwentyTitlesPastTheEndBlank) {
  open();
  for (int i = 1; i <= 25; ++i) store("Title " + std::to_string(i));
  std::vector<std::string> set = files.read_title_set(21, 20);
  ASSERT_EQ(set.size(), 20u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(set[i], fit("Title " + std::to_string(21 + i), 60));
  for (int i = 5; i < 20; ++i) EXPECT_EQ(set[i], std::string(60, ' '));
}

TEST_F(ReviewFilesTest, FullLibraryRefusesANewReview) {
  write_file(dir.file("INDEX.QLD"), std::string(32767 * 11, 'x'));
  write_file(dir.file("REVIEW.QLD"), "");
  ASSERT_EQ(truncate(dir.file("REVIEW.QLD").c_str(), 32767LL * 1234), 0);
  open();
  ASSERT_EQ(files.record_count(), 32767);
  EXPECT_EQ(files.first_free_record(), 32768);
  try {
    files.store_new_review(review("One too many"), 32768);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.number, kErrBadRecordNumber);
    EXPECT_EQ(e.place, kPlaceRecordNumber);
  }
  EXPECT_EQ(read_file(dir.file("INDEX.QLD")).size(), 32767u * 11);
  // A blank record is still taken, also by a review that meant to append.
  ASSERT_TRUE(files.blank_review(32767, files.load_review(32767)));
  EXPECT_EQ(files.store_new_review(review("Last"), 32768), 32767);
}

int error_number_of(const std::function<void()>& step, int* place = nullptr) {
  try {
    step();
  } catch (const FileError& e) {
    if (place) *place = e.place;
    return e.number;
  }
  return 0;
}

TEST_F(ReviewFilesTest, FailuresCarryErrorNumbersAndPlaces) {
  int place = -1;
  // A data directory that cannot be opened fails at the first file step, as
  // the same step by path would.
  const DataDir missing = DataDir::open(dir.file("missing/dir"));
  EXPECT_EQ(error_number_of([&] { files.open_review_files(missing); }, &place), kErrFileNotFound);
  EXPECT_EQ(place, kPlaceOpenLock);
  EXPECT_FALSE(files.is_open());
  write_file(dir.file("plain"), "x");
  const DataDir plain = DataDir::open(dir.file("plain"));
  EXPECT_EQ(error_number_of([&] { files.open_review_files(plain); }), kErrPathNotFound);
  const DataDir too_long = DataDir::open(dir.file(std::string(300, 'n')));
  EXPECT_EQ(error_number_of([&] { files.open_review_files(too_long); }), kErrBadFileName);
  EXPECT_EQ(error_number_of([&] { files.load_review(1); }), kErrBadFileMode);

  // A full disk: a file size limit stops the first write part way (EFBIG).
  open();
  struct rlimit old_limit, limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  limit = old_limit;
  limit.rlim_cur = 100;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int full = error_number_of([&] { files.store_new_review(review("X"), 1); }, &place);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(full, kErrDiskFull);
  EXPECT_EQ(place, kPlaceWriteJournal);
  // Nothing reached the data files: the journal is written first.
  EXPECT_EQ(read_file(dir.file("REVIEW.QLD")), "");
  EXPECT_EQ(read_file(dir.file("INDEX.QLD")), "");
  EXPECT_EQ(error_number_of([&] { files.load_review(0); }, &place), kErrBadRecordNumber);
  EXPECT_EQ(error_number_of([&] { files.write_review(32768, review("X")); }), kErrBadRecordNumber);
}

TEST_F(ReviewFilesTest, UnwritableDirectoryIsAnAccessError) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  // Root ignores permissions: the check runs in a child as nobody.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
    ReviewFiles child;
    _exit(error_number_of([&] { child.open_review_files(dir.data()); }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kErrPathFileAccess);
}

// Whether QLB-SORT, started now as another process, would get the library.
bool sort_could_start(const DataDir& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    LibraryLock sort(dir);
    _exit(sort.try_session_exclusive() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ReviewFilesTest, SessionLockKeepsTheSortAndTheDoorApart) {
  {
    LibraryLock sort(dir.data());
    ASSERT_TRUE(sort.try_session_exclusive());
    int place = -1;
    EXPECT_EQ(error_number_of([&] { open(); }, &place), kErrPermission);
    EXPECT_EQ(place, kPlaceSessionLock);
    EXPECT_FALSE(files.is_open());
  }
  EXPECT_TRUE(sort_could_start(dir.data()));
  open();
  EXPECT_FALSE(sort_could_start(dir.data()));
  // The bulletin opens and closes QLB.LCK itself; that must not drop the
  // door's session lock (as closing any descriptor does with classic locks).
  update_bulletin_on_save({dir.data(), ""}, 1, "Dune", "03-04-2026", nullptr);
  EXPECT_FALSE(sort_could_start(dir.data()));
  ReviewFiles second_door;
  second_door.open_review_files(dir.data());  // doors share the session
  files.close_review_files();
  EXPECT_FALSE(sort_could_start(dir.data()));
  second_door.close_review_files();
  EXPECT_TRUE(sort_could_start(dir.data()));
}

TEST(FileErrorNumbers, ErrnoTable) {
  static const struct {
    int err;
    int file_number;
    int lock_number;
  } cases[] = {
      {ENOENT, 53, 53}, {EBADF, 54, 54},        {EIO, 57, 57},    {ENOSPC, 61, 61},
      {EDQUOT, 61, 61}, {ENAMETOOLONG, 64, 64}, {EACCES, 75, 70}, {EPERM, 75, 70},
      {EAGAIN, 75, 70}, {ENOTDIR, 76, 76},      {0, 75, 75},      {EINVAL, 75, 75},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_number_for_errno(c.err), c.file_number) << c.err;
    EXPECT_EQ(error_number_for_lock_errno(c.err), c.lock_number) << c.err;
  }
}

// REVIEW.QLD is the record of truth: an INDEX.QLD or TITLE.QLD cut short
// (before the door starts, or while it runs) is rebuilt from it, so every
// live review survives the next save and the index and titles match it.
TEST_F(ReviewFilesTest, ShortIndexOrTitleIsRebuiltAndNoLiveReviewIsTakenAsFree) {
  struct Row {
    const char* file;
    size_t keep;  // bytes left
    bool while_open;
  } rows[] = {{"INDEX.QLD", 3 * kIndexLen, false},
              {"INDEX.QLD", 0, true},
              {"INDEX.QLD", 5 * kIndexLen + 4, true},  // a record cut part way
              {"TITLE.QLD", 2 * kTitleLen, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " cut to " + std::to_string(row.keep) +
                 (row.while_open ? " while open" : " before open"));
    TempDir d;
    ReviewFiles f;
    f.open_review_files(d.data());
    for (int k = 1; k <= 6; ++k) f.store_new_review(review("Book " + std::to_string(k)), k);
    const std::string index = read_file(d.file("INDEX.QLD")), title = read_file(d.file("TITLE.QLD"));
    if (!row.while_open) f.close_review_files();
    ASSERT_EQ(truncate(d.file(row.file).c_str(), static_cast<off_t>(row.keep)), 0);
    if (!row.while_open) f.open_review_files(d.data());

    f.refresh_record_count();
    EXPECT_EQ(f.store_new_review(review("New"), f.first_free_record()), 7);
    for (int k = 1; k <= 6; ++k)
      EXPECT_EQ(f.load_review(k)[kTitle], fit("Book " + std::to_string(k), kTitleLen)) << k;
    EXPECT_EQ(read_file(d.file("INDEX.QLD")).substr(0, index.size()), index);
    EXPECT_EQ(read_file(d.file("TITLE.QLD")).substr(0, title.size()), title);
    EXPECT_EQ(read_file(d.file("INDEX.QLD")).size(), 7u * kIndexLen);
  }
}

}  // namespace
}  // namespace qlb

namespace qlb {
namespace {

// Nobody outside the owner's group may open the files the programs make
// (QLB.LCK above all: a read-only descriptor is enough for a read lock);
// an own file that others may open loses that when its owner opens it.
TEST_F(ReviewFilesTest, FilesAreMadeAndKeptWithoutPermissionForOthers) {
  const mode_t old_mask = ::umask(002);
  write_file(dir.file("QLB.LCK"), "");
  ASSERT_EQ(::chmod(dir.file("QLB.LCK").c_str(), 0666), 0);
  open();
  files.store_new_review(review("Dune"), 1);
  update_bulletin_on_save({dir.data(), "BULLETIN.TXT"}, 1, "Dune", "03-04-2026", nullptr);
  ::umask(old_mask);
  for (const char* name :
       {"QLB.LCK", "REVIEW.QLD", "INDEX.QLD", "TITLE.QLD", "LATEST.QLD", "BULLETIN.TXT"}) {
    struct stat st = {};
    ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
  }
}

// The programs' own files are never reached through a second name: a hard
// link planted as QLB.LCK is refused like a symbolic link.
TEST_F(ReviewFilesTest, OwnFileWithASecondNameIsRefused) {
  write_file(dir.file("elsewhere"), "");
  ASSERT_EQ(::link(dir.file("elsewhere").c_str(), dir.file("QLB.LCK").c_str()), 0);
  int place = -1;
  EXPECT_EQ(error_number_of([&] { open(); }, &place), kErrBadFileMode);
  EXPECT_EQ(place, kPlaceOpenLock);
}

// Another program holds the write byte (here a read lock on it, which a
// read-only descriptor is enough for) and never lets go. The wait passes its
// time through the directory's pause, so the door's pause ends it on a
// hang-up; without one it ends after kLockWaitSeconds (counted in pauses).
TEST_F(ReviewFilesTest, AWaitForTheWriteLockEndsOnAHangUpAndIsBounded) {
  open();
  files.close_review_files();
  const int holder = ::open(dir.file("QLB.LCK").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 1;  // the write byte
  fl.l_len = 1;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &fl), 0);

  struct HungUp {};
  int paused_ms = 0;
  dir.data().set_pause([&](int ms) {
    paused_ms += ms;
    if (paused_ms > 200) throw HungUp{};
  });
  EXPECT_THROW(open(), HungUp);
  EXPECT_FALSE(files.is_open());

  paused_ms = 0;
  dir.data().set_pause([&](int ms) { paused_ms += ms; });
  try {
    open();
    ADD_FAILURE() << "the library was taken while another held it";
  } catch (const LockTimeout& e) {
    EXPECT_EQ(e.number, kErrPermission);
    EXPECT_EQ(e.place, kPlaceWriteLock);
  }
  EXPECT_GE(paused_ms, kLockWaitSeconds * 1000);
  EXPECT_LT(paused_ms, kLockWaitSeconds * 1000 + 100);

  ::close(holder);
  paused_ms = 0;
  open();
  EXPECT_EQ(paused_ms, 0) << "a free lock is taken without a pause";
}

}  // namespace
}  // namespace qlb
