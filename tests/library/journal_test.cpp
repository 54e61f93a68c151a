// The redo journal and the one recovery: an entry is replayed whole or
// discarded whole, and a write, sync or close that fails part way (faults
// injected into the files) leaves each record all old or all new once the
// next program has opened the library, never mixed.
#include "library/journal.hpp"

#include <gtest/gtest.h>

#include "library/bulletin.hpp"
#include "library/file_error.hpp"
#include "library/review_files.hpp"
#include "platform/file_faults.hpp"
#include "test_dir.hpp"

namespace qlb {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

ReviewRecord review(const std::string& title) {
  ReviewRecord r;
  r[kCopyrightDate] = "01-01-1990";
  r[kTitle] = title;
  r[kSubject] = "7";
  r[kBookType] = "2";
  r[kReviewer] = "Ann Example";
  r[kEntryDate] = "12-31-1999";
  r[kFirstTextLine] = "Text of " + title + ".";
  return r;
}

// Every problem of the three files: lengths, and INDEX or TITLE out of step
// with REVIEW.
std::string problems(const TempDir& dir) {
  const std::string r = read_file(dir.file("REVIEW.QLD"));
  const std::string x = read_file(dir.file("INDEX.QLD"));
  const std::string t = read_file(dir.file("TITLE.QLD"));
  std::string bad;
  const size_t count = r.size() / kReviewLen;
  if (r.size() % kReviewLen || x.size() != count * kIndexLen || t.size() != count * kTitleLen) {
    bad += "lengths " + std::to_string(r.size()) + "/" + std::to_string(x.size()) + "/" +
           std::to_string(t.size()) + "; ";
  }
  for (size_t n = 0; n < count; ++n) {
    const std::string rec = r.substr(n * kReviewLen, kReviewLen);
    if (x.substr(n * kIndexLen, kIndexLen) != derived_index(rec) ||
        t.substr(n * kTitleLen, kTitleLen) != derived_title(rec)) {
      bad += "record " + std::to_string(n + 1) + " out of step; ";
    }
  }
  return bad;
}

TEST(Journal, AnEntryIsWholeOrNothing) {
  const JournalEntry entry = {{'R', 1234, std::string(1234, 'r')},
                              {'I', 11, "07212311999"},
                              {'T', 60, std::string(60, 't')}};
  const std::string bytes = encode_journal(entry);
  const std::optional<JournalEntry> back = decode_journal(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*back)[i].file, entry[i].file);
    EXPECT_EQ((*back)[i].offset, entry[i].offset);
    EXPECT_EQ((*back)[i].bytes, entry[i].bytes);
  }
  // What a power cut or a damaged disk may leave instead.
  std::string flipped = bytes, zero_sector = bytes, zeros(bytes.size(), '\0');
  flipped[700] ^= 1;
  std::fill(zero_sector.begin() + 512, zero_sector.begin() + 1024, '\0');
  std::string huge = bytes;
  huge[11] = '\x7f';  // a body length beyond the bound
  const struct {
    const char* why;
    std::string bytes;
  } damaged[] = {
      {"cut after the header", bytes.substr(0, 16)},
      {"cut at a sector", bytes.substr(0, 512)},
      {"last byte missing", bytes.substr(0, bytes.size() - 1)},
      {"one bit flipped", flipped},
      {"a sector of zeros", zero_sector},
      {"all zeros (length kept, data lost)", zeros},
      {"length beyond the bound", huge},
      {"empty", ""},
  };
  for (const auto& d : damaged) EXPECT_FALSE(decode_journal(d.bytes)) << d.why;
  // CRC-32C's check value.
  EXPECT_EQ(crc32c("123456789"), 0xE3069283u);
}

// A library of three reviews, record 2 blank.
void three_records(const TempDir& dir) {
  ReviewFiles files;
  files.open_review_files(dir.data());
  for (const char* t : {"Alpha", "Bravo", "Charlie"}) {
    files.store_new_review(review(t), files.first_free_record());
  }
  ASSERT_TRUE(files.blank_review(2, review("Bravo")));
}

enum class Op { kSaveIntoBlank, kSaveAppending, kDelete };

// Runs `op` with `fault` set; true when it failed.
bool run_with_fault(const TempDir& dir, Op op, const FileFault& fault) {
  ReviewFiles files;
  files.open_review_files(dir.data());
  set_file_fault(fault);
  bool failed = false;
  try {
    switch (op) {
      case Op::kSaveIntoBlank:
        files.store_new_review(review("New"), 2);
        break;
      case Op::kSaveAppending:
        files.store_new_review(review("New"), 4);
        break;
      case Op::kDelete:
        files.blank_review(3, review("Charlie"));
        break;
    }
  } catch (const FileError&) {
    failed = true;
  }
  clear_file_fault();
  return failed;
}

TEST(FailedWrite, EachRecordIsAllOldOrAllNewAfterTheNextOpen) {
  const struct {
    const char* name;
    Op op;
    std::string old_title, new_title;  // of the record written, trimmed
    int record;
  } ops[] = {
      {"save into a blank record", Op::kSaveIntoBlank, "", "New", 2},
      {"save that appends", Op::kSaveAppending, "", "New", 4},
      {"delete", Op::kDelete, "Charlie", "", 3},
  };
  // Writes: 1 the journal, 2..4 REVIEW, INDEX, TITLE. Syncs the same.
  const struct {
    const char* name;
    FileOp op;
    int nth;
    int number;
    size_t keep;
  } faults[] = {
      {"journal write fails part way", FileOp::kWrite, 1, kErrDiskFull, 700},
      {"REVIEW write fails part way (disk full)", FileOp::kWrite, 2, kErrDiskFull, 600},
      {"INDEX write fails (I/O error)", FileOp::kWrite, 3, kErrDeviceIo, 0},
      {"TITLE write fails part way", FileOp::kWrite, 4, kErrDeviceIo, 30},
      {"journal sync fails", FileOp::kSync, 1, kErrDeviceIo, 0},
      {"REVIEW sync fails", FileOp::kSync, 2, kErrDeviceIo, 0},
      {"TITLE sync fails", FileOp::kSync, 4, kErrDeviceIo, 0},
  };
  for (const auto& o : ops) {
    for (const auto& f : faults) {
      const std::string why = std::string(o.name) + ", " + f.name;
      TempDir dir;
      three_records(dir);
      ASSERT_TRUE(run_with_fault(dir, o.op, FileFault{f.op, f.nth, f.number, f.keep})) << why;

      ReviewFiles next;
      next.open_review_files(dir.data());
      EXPECT_EQ(problems(dir), "") << why;
      const std::string title = trim_right(next.load_review(o.record)[kTitle]);
      // Nothing was written in place before the journal was durable; after
      // that, the recovery finishes the write.
      const bool before_durable = f.op == FileOp::kWrite && f.nth == 1;
      EXPECT_EQ(title, before_durable ? o.old_title : o.new_title) << why;
      EXPECT_EQ(trim_right(next.read_title_record(o.record)), title) << why;
      EXPECT_EQ(read_file(dir.file("QLB.JNL")).substr(0, 16), std::string(16, '\0')) << why;
      // The untouched reviews are as they were.
      EXPECT_EQ(trim_right(next.load_review(1)[kTitle]), "Alpha") << why;
    }
  }
}

TEST(FailedWrite, AnotherNodeFinishesTheWriteBeforeItsOwn) {
  TempDir dir;
  three_records(dir);
  ReviewFiles other;  // a node that opened before the failure
  other.open_review_files(dir.data());
  ASSERT_TRUE(run_with_fault(dir, Op::kDelete, FileFault{FileOp::kWrite, 3, kErrDeviceIo, 0}));
  // The failed delete left REVIEW 3 blank and INDEX, TITLE 3 as they were.
  const int n = other.store_new_review(review("Delta"), 4);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(problems(dir), "");
  EXPECT_TRUE(is_blank(other.read_title_record(3)));
  EXPECT_EQ(trim_right(other.read_title_record(4)), "Delta");
}

TEST(FailedWrite, AFailedCloseIsReportedAndLeavesTheFilesWhole) {
  TempDir dir;
  three_records(dir);
  ReviewFiles files;
  files.open_review_files(dir.data());
  files.store_new_review(review("Delta"), 2);
  set_file_fault(FileFault{FileOp::kClose, 2, kErrDeviceIo, 0});
  EXPECT_THROW(files.close_review_files(), FileError);
  clear_file_fault();
  EXPECT_FALSE(files.is_open());
  ReviewFiles next;
  next.open_review_files(dir.data());
  EXPECT_EQ(problems(dir), "");
  EXPECT_EQ(trim_right(next.read_title_record(2)), "Delta");
}

TEST(FailedWrite, BulletinListIsNeverHalfOldHalfNew) {
  for (const size_t keep : {size_t{0}, size_t{77}, size_t{400}}) {
    TempDir dir;
    const BulletinPlace place{dir.data(), ""};
    for (int n = 1; n <= 3; ++n) update_bulletin_on_save(place, n, "Old " + std::to_string(n),
                                                          "01-01-2026", nullptr);
    const std::string before = read_file(dir.file("LATEST.QLD"));
    // Write 1 is the journal, write 2 LATEST.QLD in place.
    set_file_fault(FileFault{FileOp::kWrite, 2, kErrDiskFull, keep});
    EXPECT_THROW(update_bulletin_on_save(place, 4, "New", "01-02-2026", nullptr), FileError);
    clear_file_fault();
    ReviewFiles next;  // the next door's open recovers
    next.open_review_files(dir.data());
    const std::string after = read_file(dir.file("LATEST.QLD"));
    ASSERT_EQ(after.size(), 770u) << keep;
    EXPECT_EQ(after.substr(0, 62).substr(0, 3), "New") << keep;
    EXPECT_EQ(after.substr(77, 77), before.substr(0, 77)) << keep;
    EXPECT_EQ(after.substr(9 * 77), before.substr(8 * 77, 77)) << keep;
  }
}

TEST(Recovery, ReplaysAWholeEntryAndDiscardsATornOne) {
  for (const bool torn : {false, true}) {
    TempDir dir;
    three_records(dir);
    // What a door that died after its journal was durable leaves: the entry,
    // and a REVIEW record torn at its second sector.
    const std::string fresh = review_bytes(review("Replayed"));
    std::string entry = encode_journal({{'R', kReviewLen, fresh},
                                        {'I', kIndexLen, index_bytes(index_from_review(review("Replayed")))},
                                        {'T', kTitleLen, fit("Replayed", kTitleLen)}});
    if (torn) entry.resize(entry.size() - 100);
    write_file(dir.file("QLB.JNL"), entry);
    std::string r = read_file(dir.file("REVIEW.QLD"));
    if (!torn) r.replace(kReviewLen, 512, fresh.substr(0, 512));
    write_file(dir.file("REVIEW.QLD"), r);

    ReviewFiles next;
    next.open_review_files(dir.data());
    EXPECT_EQ(problems(dir), "") << torn;
    EXPECT_EQ(trim_right(next.read_title_record(2)), torn ? "" : "Replayed") << torn;
    EXPECT_EQ(next.first_free_record(), torn ? 2 : 4) << torn;
  }
}

TEST(Recovery, RecordsOfZerosAreFreeRecords) {
  TempDir dir;
  three_records(dir);
  // An append whose new lengths reached the disk without their data.
  write_file(dir.file("REVIEW.QLD"), read_file(dir.file("REVIEW.QLD")) + std::string(kReviewLen, '\0'));
  write_file(dir.file("INDEX.QLD"), read_file(dir.file("INDEX.QLD")) + std::string(kIndexLen, '\0'));
  write_file(dir.file("TITLE.QLD"), read_file(dir.file("TITLE.QLD")) + std::string(kTitleLen, '\0'));
  ReviewFiles files;
  files.open_review_files(dir.data());
  ASSERT_EQ(files.record_count(), 4);
  EXPECT_TRUE(is_blank(files.read_title_record(4)));
  EXPECT_TRUE(is_blank(files.read_title_set(1, 4)[3]));
  EXPECT_TRUE(is_blank(files.load_review(4)[kTitle]));
  int seen = 0;
  files.scan_index([&](int n, const IndexRecord& x) {
    if (n == 4) seen = is_blank(index_bytes(x)) ? 1 : 2;
    return true;
  });
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(files.first_free_record(), 2);
  files.store_new_review(review("Two"), 2);
  EXPECT_EQ(files.first_free_record(), 4);
  EXPECT_EQ(files.store_new_review(review("Four"), 4), 4);
  EXPECT_EQ(problems(dir), "");
  // CP437 text is a caller's: a title of box-drawing bytes is a review.
  EXPECT_TRUE(can_be_review(review_bytes(review("\xDA\xC4\xBF grid \xFF"))));
  ReviewRecord bad_date = review("Dated");
  bad_date[kEntryDate] = std::string("12-31-\0\0\0\0", 10);
  EXPECT_FALSE(can_be_review(review_bytes(bad_date)));
  ReviewRecord bad_reviewer = review("Named");
  bad_reviewer[kReviewer] = "Ann\x7f";
  EXPECT_FALSE(can_be_review(review_bytes(bad_reviewer)));
}

}  // namespace
}  // namespace qlb
