// Delete A Review: the refusals and their messages, the writer check, the
// deletion itself with the bulletin, a bulletin that cannot be written, and
// a record that another node changed after it was shown.
#include "entry/delete_review.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "library/bulletin.hpp"
#include "library/review_files.hpp"
#include "tests/entry/entry_fixture.hpp"

namespace qlb::test {
namespace {

// An unused slot of LATEST.QLD: 72 dots and a five-column record number of 0, 77 bytes in all, the
// slot size by which the deletion test cuts the file.
const std::string kFreeSlot = std::string(72, '.') + "    0";

// Five records: 1 and 2 by the caller, 3 blank, 4 and 5 by others; the
// bulletin lists 5, 2 and 1.
void seed_library(ReviewFiles& files, const DataDir& dir) {
  files.write_review(1, make_review("One", "Alice Reader"));
  files.write_review(2, make_review("Two", "Alice Reader"));
  // A blank record still takes up its number, so the count is five and 3 is a valid entry that
  // gets its own refusal.
  files.write_review(3, ReviewRecord());
  // This name begins with the caller's whole name, which catches a check that compares only the
  // leading part.
  files.write_review(4, make_review("Four", "Alice Reader Smith"));
  files.write_review(5, make_review("Five", "Bob Writer"));
  const BulletinPlace place{dir, "BULLETIN.TXT"};
  // A saved review goes to the top of the list, so saving 1, 2, 5 in this order leaves 5 first.
  // Record 4 is left out of the bulletin.
  for (int n : {1, 2, 5}) {
    update_bulletin_on_save(place, n,
                            n == 5   ? "Five"
                            : n == 2 ? "Two"
                                     : "One",
                            "01-02-2025", nullptr);
  }
}

// One refused attempt: the keys typed, a piece of text that must appear on the way, and the number
// of bells rung.
struct RefusalCase {
  const char* name;
  std::string keys;  // then "e" at the prompt
  std::string shown;
  int bells;
};

// The blank after ENTER in most rows is the key that dismisses the message. ENTER alone and the
// declined confirmation show no such message, so their rows have none. In "12345" the fifth digit
// rings once and the remaining 1234, above the count of 5, rings again: two bells.
TEST(DeleteReview, RefusalsChangeNothing) {
  const std::string invalid = "\n Invalid entry. Must be greater than 0 and less than 6\n\n";
  const RefusalCase cases[] = {
      {"above the count", "6\r ", invalid, 1},
      {"zero", "0\r ", invalid, 1},
      {"letters", "xy\r ", invalid, 1},
      {"fifth digit erased", "12345\r ", invalid, 2},
      {"ENTER alone rings", "\r", " Enter review number and press (ENTER), or (E)xit ", 1},
      {"blank record", "3\r ", "\n Record 3 is a blank record.\n\n", 1},
      {"not the writer", "5\r ",
       "\nRecord number 5\nTitle is " + pad("Five", 60) +
           "\nYour name.( Alice Reader )\nReviewer..( Bob Writer )\n\nNames are not the same.\n\n",
       1},
      {"first part of the name is not enough", "4\r ",
       "Reviewer..( Alice Reader Smith )\n\nNames are not the same.", 1},
      {"any other key terminates", "2\rn",
       " Press (Y) to confirm deletion\n\n Record number 2\n Title is " + pad("Two", 60) +
           "\n\n Press (ANY OTHER KEY) to terminate",
       0},
  };
  for (const RefusalCase& c : cases) {
    EntryFixture f;
    f.start();
    seed_library(f.door.files, f.dir.data());
    // Taken after seeding, so the comparison at the end covers just what delete_review did.
    const FileSet before = f.files();
    f.caller.type(c.keys).type("e");
    f.run(delete_review);
    EXPECT_NE(f.caller.all_text.find(c.shown), std::string::npos) << c.name;
    EXPECT_EQ(f.caller.bells, c.bells) << c.name;
    // A key left over would mean that the screens asked for fewer keys than the row expects, for
    // example that a message did not wait.
    EXPECT_FALSE(f.caller.keys_left()) << c.name;
    EXPECT_TRUE(f.at_main_menu()) << c.name;
    EXPECT_TRUE(f.files() == before) << c.name;
  }
}

TEST(DeleteReview, DeletesTheReviewAndItsBulletinEntry) {
  EntryFixture f;
  f.start();
  seed_library(f.door.files, f.dir.data());
  const FileSet before = f.files();
  // The first row of keys deletes record 2, dismisses the message and leaves. The second starts a
  // new review from the main menu and exits without saving, so it shows which record number is
  // offered but leaves the files as the deletion made them.
  f.caller.type("2\ry").type(" ").type("e");
  f.caller.type("3").type(header_keys()).type("Text\r\r").type("E");  // a new review
  f.run(delete_review);

  const FileSet after = f.files();
  // The record is blanked in place and the file keeps its five records, so the numbers of later
  // reviews do not shift. The size is asserted first because substr() throws when its start lies
  // past the end.
  ASSERT_EQ(after.review.size(), 5u * 1234);
  // Record n starts at (n - 1) times the record size: record 2 is at 1234 in REVIEW.QLD, at 11 in
  // the index and at 60 in the titles.
  EXPECT_EQ(after.review.substr(1234, 1234), std::string(1234, ' '));
  EXPECT_EQ(after.review.substr(0, 1234), before.review.substr(0, 1234));
  EXPECT_EQ(after.review.substr(2468), before.review.substr(2468));
  EXPECT_EQ(after.index.substr(11, 11), std::string(11, ' '));
  EXPECT_EQ(after.title.substr(60, 60), std::string(60, ' '));
  EXPECT_EQ(after.title.substr(0, 60), pad("One", 60));

  // Records 5, 2, 1 listed before; 2 leaves and a free slot closes the list.
  const std::string& latest = before.latest;
  // Bytes 0 to 76 are the slot of record 5, 77 to 153 that of record 2, which is left out, and 154
  // to 230 that of record 1, which moves up.
  EXPECT_EQ(after.latest,
            latest.substr(0, 77) + latest.substr(154, 77) + latest.substr(231) + kFreeSlot);
  EXPECT_NE(after.bulletin, before.bulletin);
  EXPECT_NE(after.bulletin.find("The Latest Quilbury Reviews as of 12-16-2026"), std::string::npos);
  // The 2 is the place in the list, not the record number: review One is record 1.
  EXPECT_NE(after.bulletin.find("  2: One..."), std::string::npos);

  EXPECT_NE(f.caller.all_text.find(" Record number 2\n Title was " + pad("Two", 60) +
                                   "\n has been deleted.\n\n"),
            std::string::npos);
  EXPECT_EQ(f.caller.bells, 0);
  // The freed record is the next new review's.
  EXPECT_NE(f.caller.all_text.find(" Record number:  2"), std::string::npos);
}

struct WriterCase {
  const char* name;
  std::string caller_name;
  std::string reviewer;
  int sysop;
  bool deleted;
};

// Names must match exactly, case included, after control bytes are removed and both are cut to 29
// characters. The row ending in X keeps 28 characters of the long name and differs in the 29th, so
// it is refused. The sysop passes whatever the names are.
TEST(DeleteReview, WriterCheck) {
  const std::string long_name = "Alexandra Catherine Montgomery-Smythe";  // 37 characters
  const WriterCase cases[] = {
      {"same name", "Alice Reader", "Alice Reader", 0, true},
      {"longer stored name", "Alice Reader", "Alice Reader Smith", 0, false},
      {"shorter stored name", "Alice Reader", "Alice", 0, false},
      {"case differs", "alice reader", "Alice Reader", 0, false},
      {"long name as stored, cut to 29", long_name, long_name, 0, true},
      {"long name, stored differs after 29", long_name, long_name.substr(0, 28) + "X", 0, false},
      {"the sysop", "Sam Sysop", "Bob Writer", 1, true},
      {"control byte in the drop file's name", "Alice\x1b Reader", "Alice Reader", 0, true},
  };
  for (const WriterCase& c : cases) {
    EntryFixture f;
    // Set before start(), so that the session begins with this caller.
    f.caller.drop_caller_name = c.caller_name;
    f.caller.drop_sysop_flag = c.sysop;
    f.start();
    f.seed(1, make_review("Only", c.reviewer));
    // Passed: y confirms, blank is the key after the message. Refused: y is
    // the key after the message and the blank goes to the number prompt.
    f.caller.type("1\ry e");
    f.run(delete_review);
    // A deleted record leaves a title of 60 blanks; the single seeded record makes that the whole
    // file.
    EXPECT_EQ(f.dir.read("TITLE.QLD") == std::string(60, ' '), c.deleted) << c.name;
    EXPECT_EQ(f.caller.all_text.find("Names are not the same.") == std::string::npos, c.deleted)
        << c.name;
  }
}

TEST(DeleteReview, BulletinFailureDeletesNothing) {
  EntryFixture f;
  f.start();
  seed_library(f.door.files, f.dir.data());
  ASSERT_EQ(::rename(f.dir.file("LATEST.QLD").c_str(), f.dir.file("LATEST.OLD").c_str()), 0);
  // A directory under the file's name makes opening it for writing fail even for root, which
  // removing write permission would not.
  ASSERT_EQ(::mkdir(f.dir.file("LATEST.QLD").c_str(), 0755), 0);
  const FileSet before = f.files();
  const double start = f.caller.clock();
  // No key follows the y for the message, because the error screen goes on by itself after its
  // wait.
  f.caller.type("2\ry").type("e");
  const int status = f.run(delete_review);

  EXPECT_EQ(status, 0);
  EXPECT_NE(
      f.caller.all_text.find("\n  There has been a program error and the record not deleted\n\n"),
      std::string::npos);
  EXPECT_GE(f.caller.clock() - start, 5.0);  // the five-second wait
  EXPECT_TRUE(f.files() == before);
  EXPECT_EQ(f.dir.read("TITLE.QLD").substr(60, 60), pad("Two", 60));
  EXPECT_TRUE(f.at_main_menu());
}

TEST(DeleteReview, NoEntries) {
  EntryFixture f;
  f.start();
  // The blank answers the pause after the message. No "e" is needed, since the number prompt is
  // not reached.
  f.caller.type(" ");
  f.run(delete_review);
  EXPECT_NE(f.caller.all_text.find("There are no Quilbury entries"), std::string::npos);
  EXPECT_EQ(f.caller.pauses, 1);
  EXPECT_TRUE(f.at_main_menu());
}

// A change made to record 2 by a second node while the first is waiting for the confirmation.
struct ChangedCase {
  const char* name;
  std::function<void(ReviewFiles&)> other_node;
  std::string title_after;  // record 2's title when it is over
};

TEST(DeleteReview, RecordChangedByAnotherNodeIsNotDeleted) {
  const ChangedCase cases[] = {
      {"deleted and reused",
       [](ReviewFiles& other) {
         ASSERT_TRUE(other.blank_review(2, make_review("Two", "Alice Reader")));
         ASSERT_EQ(other.store_new_review(make_review("Other", "Carol"), 2), 2);
       },
       pad("Other", 60)},
      {"deleted", [](ReviewFiles& other) { other.write_review(2, ReviewRecord()); },
       std::string(60, ' ')},
  };
  for (const ChangedCase& c : cases) {
    HookedFixture f;
    f.start();
    seed_library(f.door.files, f.dir.data());
    const std::string latest = f.dir.read("LATEST.QLD");
    f.caller.type("2\ry").type(" ").type("e");
    // Keys count from 0, so key 2 is the y: the record has been shown but the deletion is not yet
    // confirmed. The change goes through a ReviewFiles of its own on the same directory, as
    // another node's would.
    f.caller.before_key(2, [&] {
      ReviewFiles other;
      other.open_review_files(f.dir.data());
      c.other_node(other);
    });
    f.run(delete_review);
    EXPECT_NE(
        f.caller.all_text.find("\n Record 2 has changed since it was shown and was not deleted.\n"),
        std::string::npos)
        << c.name;
    // What the other node left must stand, be it Carol's new review or a blank record.
    EXPECT_EQ(f.dir.read("TITLE.QLD").substr(60, 60), c.title_after) << c.name;
    EXPECT_EQ(f.dir.read("LATEST.QLD"), latest) << c.name;
    EXPECT_EQ(f.caller.bells, 1) << c.name;
    EXPECT_FALSE(f.caller.keys_left()) << c.name;
  }
}

}  // namespace
}  // namespace qlb::test
