// A door killed between the three writes of a record: the next program to
// take the library finishes the write from REVIEW.QLD.
#include <gtest/gtest.h>

#include "library/review_files.hpp"
#include "library/write_intent.hpp"
#include "test_dir.hpp"

namespace qlb {
namespace {

ReviewRecord review(const std::string& title) {
  ReviewRecord r;
  r[kCopyrightDate] = "01-01-1990";
  r[kTitle] = title;
  r[kSubject] = "7";
  r[kBookType] = "2";
  r[kReviewer] = "Ann Example";
  r[kEntryDate] = "12-31-1999";
  r[kFirstTextLine] = "Text.";
  return r;
}

// Two reviews stored the normal way.
void two_reviews(const testing::TempDir& dir) {
  ReviewFiles files;
  files.open_review_files(dir.data());
  files.store_new_review(review("First"), 1);
  files.store_new_review(review("Second"), 2);
}

// No process is killed here. Each case leaves the note and the REVIEW.QLD bytes by hand, with
// INDEX.QLD and TITLE.QLD as they were after two stores, then opens the library and checks that
// all three files agree.
TEST(WriteIntent, KilledWritesAreFinishedByTheNextOpen) {
  struct {
    const char* why;
    int n;                   // the record being written when the door died
    std::string review_rec;  // what reached REVIEW.QLD ("" = nothing)
    int expected_count;
    std::string expected_title;  // TITLE record n afterwards ("" = no record n)
  } cases[] = {
      {"append: only REVIEW written", 3, review_bytes(review("Third")), 3, "Third"},
      {"append: killed before any write", 3, "", 2, ""},
      {"delete: only REVIEW blanked", 2, std::string(kReviewLen, ' '), 2, ""},
      {"store into a blank: only REVIEW written", 2, review_bytes(review("Again")), 2, "Again"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    two_reviews(dir);
    {
      // The lock object goes out of scope before ReviewFiles opens the same directory, so only the
      // note in QLB.LCK remains.
      LibraryLock lock(dir.data());
      note_write_intent(lock, c.n);
    }
    if (!c.review_rec.empty()) {
      std::string bytes = testing::read_file(dir.file("REVIEW.QLD"));
      // An append to record 3 grows the file from 2468 to 3702 bytes; for record 2 the maximum
      // keeps the present size, so nothing is cut off.
      bytes.resize(std::max<size_t>(bytes.size(), c.n * kReviewLen), ' ');
      bytes.replace((c.n - 1) * kReviewLen, kReviewLen, c.review_rec);
      testing::write_file(dir.file("REVIEW.QLD"), bytes);
    }

    ReviewFiles files;
    files.open_review_files(dir.data());
    EXPECT_EQ(files.record_count(), c.expected_count) << c.why;
    // Exact sizes also catch a record too many: an append killed before any write must leave two
    // index records, 22 bytes, not three.
    EXPECT_EQ(testing::read_file(dir.file("INDEX.QLD")).size(), c.expected_count * kIndexLen) << c.why;
    EXPECT_EQ(testing::read_file(dir.file("TITLE.QLD")).size(), c.expected_count * kTitleLen) << c.why;
    for (int n = 1; n <= c.expected_count; ++n) {
      const ReviewRecord r = files.load_review(n);
      EXPECT_EQ(files.read_title_record(n), r[kTitle]) << c.why << " record " << n;
      EXPECT_EQ(index_bytes(files.read_index_record(n)), index_bytes(index_from_review(r)))
          << c.why << " record " << n;
    }
    // The append that never reached REVIEW.QLD has n = 3 but a count of 2, so there is no title to
    // read.
    if (c.n <= c.expected_count) {
      EXPECT_EQ(trim_right(files.read_title_record(c.n)), c.expected_title) << c.why;
    }
    // Only the delete leaves a blank record to reuse, number 2. The others append after the last:
    // 4, 3 and 3.
    EXPECT_EQ(files.first_free_record(), c.n == 2 && c.expected_title.empty() ? 2 : c.expected_count + 1)
        << c.why;
    // The note is gone: it is finished once.
    EXPECT_EQ(testing::read_file(dir.file("QLB.LCK")).substr(16, 6), std::string(6, ' ')) << c.why;
  }
}

TEST(WriteIntent, AWriteThatCompletesLeavesNoNote) {
  testing::TempDir dir;
  two_reviews(dir);
  const std::string lock = testing::read_file(dir.file("QLB.LCK"));
  // Checked first because substr throws when the file is shorter than 16 bytes.
  ASSERT_GE(lock.size(), 22u);
  EXPECT_EQ(lock.substr(16, 6), std::string(6, ' '));
}

}  // namespace
}  // namespace qlb
