// Saving a new review: the bytes of every data file after a first pass, the
// reuse of blank records, another node taking the record meanwhile, and a
// bulletin that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "entry/enter_review.hpp"
#include "library/review_files.hpp"
#include "tests/entry/entry_fixture.hpp"

namespace qlb::test {
namespace {

const std::string kFreeSlot = std::string(72, '.') + "    0";

std::string expected_page(const std::string& first_line_text) {
  const std::string equals(78, '='), crlf = "\r\n";
  std::string page = " " + crlf + equals + crlf + std::string(14, ' ') +
                     "The Latest Quilbury Reviews as of 12-16-2026" + crlf + std::string(78, '-') +
                     crlf + std::string(28, ' ') + "Title" + std::string(37, ' ') + "Date" + crlf +
                     equals + crlf + " " + crlf;
  page += "  1: " + first_line_text + crlf;
  for (int i = 2; i <= 9; ++i)
    page += "  " + std::to_string(i) + ": " + std::string(72, '.') + crlf;
  page += " 10: " + std::string(72, '.') + crlf;
  page += " " + crlf + equals + crlf;
  return page;
}

TEST(SaveReview, FirstPassWritesEveryFileByteForByte) {
  EntryFixture f;
  f.start();
  f.caller.type(header_keys()).type("First line of text.\rSecond line.\r\r").type("y");
  f.run(enter_review);

  std::string review = "12-31-1990" + pad("The Long Road", 60) + "7 " + "2" +
                       pad("Ann Author", 60) + pad("Pine Press", 40) + pad("Alice Reader", 29) +
                       "12-16-2026" + pad("First line of text.", 73) + pad("Second line.", 73);
  review += std::string(12 * 73, ' ');
  ASSERT_EQ(review.size(), 1234u);
  EXPECT_EQ(f.dir.read("REVIEW.QLD"), review);
  EXPECT_EQ(f.dir.read("INDEX.QLD"), "7 212162026");
  EXPECT_EQ(f.dir.read("TITLE.QLD"), pad("The Long Road", 60));

  const std::string line_text = "The Long Road" + std::string(62 - 13, '.') + "12-16-2026";
  std::string latest = line_text + "    1";
  for (int i = 2; i <= 10; ++i) latest += kFreeSlot;
  EXPECT_EQ(f.dir.read("LATEST.QLD"), latest);
  EXPECT_EQ(f.dir.read("BULLETIN.TXT"), expected_page(line_text));

  // The save's messages, in order, then the main menu.
  const std::string& text = f.caller.all_text;
  const auto record = text.find("Writing record ... ");
  const auto data = text.find("Writing bulletin data ...");
  const auto page = text.find("Writing bulletin ...");
  ASSERT_NE(record, std::string::npos);
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(page, std::string::npos);
  EXPECT_LT(record, data);
  EXPECT_LT(data, page);
  EXPECT_EQ(text.find("Stored as record"), std::string::npos);
  EXPECT_TRUE(f.at_main_menu());
}

TEST(SaveReview, ReusesTheFirstBlankRecordThenAppends) {
  EntryFixture f;
  f.start();
  for (int n = 1; n <= 5; ++n) f.seed(n, make_review("Old " + std::to_string(n), "Bob"));
  f.seed_blank(3);
  Header second;
  second.title = "Second New";
  f.caller.type(header_keys()).type("Text\r\r").type("y");
  f.caller.type("3").type(header_keys(second)).type("Text\r\r").type("y");
  f.run(enter_review);

  const std::string titles = f.dir.read("TITLE.QLD");
  ASSERT_EQ(titles.size(), 6u * 60);
  EXPECT_EQ(titles.substr(2 * 60, 60), pad("The Long Road", 60));
  EXPECT_EQ(titles.substr(5 * 60, 60), pad("Second New", 60));
  EXPECT_EQ(titles.substr(3 * 60, 60), pad("Old 4", 60));
  EXPECT_EQ(f.dir.read("REVIEW.QLD").size(), 6u * 1234);
  // The text entry showed each review's future number.
  EXPECT_NE(f.caller.all_text.find(" Record number:  3"), std::string::npos);
  EXPECT_NE(f.caller.all_text.find(" Record number:  6"), std::string::npos);
  const std::string latest = f.dir.read("LATEST.QLD");
  EXPECT_EQ(latest.substr(72, 5), "    6");
  EXPECT_EQ(latest.substr(77 + 72, 5), "    3");
}

TEST(SaveReview, RecordTakenByAnotherNodeGoesToTheNextFreeOne) {
  HookedFixture f;
  f.start();
  f.door.files.write_review(1, make_review("Mine", "Bob"));
  f.door.files.write_review(2, ReviewRecord());  // blank: this review's target
  const std::string keys = header_keys() + "Text\r\r";
  f.caller.type(keys).type("y");
  // Another node stores a review in record 2 while this caller is on the
  // edit screen.
  f.caller.before_key(static_cast<int>(keys.size()), [&] {
    ReviewFiles other;
    other.open_review_files(f.dir.data());
    EXPECT_EQ(other.store_new_review(make_review("Theirs", "Carol"), 2), 2);
  });
  f.run(enter_review);

  const std::string titles = f.dir.read("TITLE.QLD");
  ASSERT_EQ(titles.size(), 3u * 60);
  EXPECT_EQ(titles.substr(60, 60), pad("Theirs", 60));
  EXPECT_EQ(titles.substr(120, 60), pad("The Long Road", 60));
  EXPECT_NE(f.caller.all_text.find("Stored as record 3"), std::string::npos);
  EXPECT_EQ(f.dir.read("LATEST.QLD").substr(72, 5), "    3");
}

TEST(SaveReview, BulletinFailureEndsTheSaveQuietly) {
  EntryFixture f;
  f.start();
  ASSERT_EQ(::mkdir(f.dir.file("LATEST.QLD").c_str(), 0755), 0);
  f.caller.type(header_keys()).type("Text\r\r").type("y");
  const int status = f.run(enter_review);

  EXPECT_EQ(status, 0);  // the caller hung up at the menu; no abort
  EXPECT_EQ(f.dir.read("TITLE.QLD"), pad("The Long Road", 60));
  EXPECT_TRUE(f.at_main_menu());
  EXPECT_EQ(f.caller.all_text.find("error"), std::string::npos);
  EXPECT_EQ(f.caller.all_text.find("Error"), std::string::npos);
  EXPECT_FALSE(f.dir.exists("BULLETIN.TXT"));
  // The sysop finds why in the log.
  ASSERT_FALSE(f.caller.log_lines.empty());
  const std::string& line = f.caller.log_lines.front();
  EXPECT_EQ(line.rfind("error 75 in line 240: ", 0), 0u) << line;
  EXPECT_NE(line.find("LATEST.QLD"), std::string::npos) << line;
  EXPECT_NE(line.find("; the review is saved, the bulletin not updated"), std::string::npos)
      << line;
}

// At the end of the record numbers: with one record left the review is
// stored as 32767; with none, Enter A Review says so before the first
// prompt, changes nothing and goes back to the menu. No number is shown
// negative.
TEST(SaveReview, FullLibraryIsToldBeforeAnyTyping) {
  for (const int count : {32766, 32767}) {
    SCOPED_TRACE(count);
    EntryFixture f;
    // Every record live (sparse REVIEW.QLD, whole INDEX.QLD and TITLE.QLD).
    f.dir.write("INDEX.QLD", std::string(static_cast<size_t>(count) * 11, 'x'));
    f.dir.write("TITLE.QLD", std::string(static_cast<size_t>(count) * 60, 'T'));
    f.dir.write("REVIEW.QLD", "");
    ASSERT_EQ(::truncate(f.dir.file("REVIEW.QLD").c_str(), count * 1234LL), 0);
    f.start();
    f.caller.type(header_keys()).type("Text\r\r").type("y");
    f.run(enter_review);

    const std::string& text = f.caller.all_text;
    EXPECT_EQ(text.find("-32768"), std::string::npos) << "a negative record number";
    if (count < 32767) {
      EXPECT_NE(text.find(" Record number: 32767"), std::string::npos);
      EXPECT_EQ(f.dir.read("TITLE.QLD").substr(32766u * 60), pad("The Long Road", 60));
      continue;
    }
    const size_t full = text.find("The review library is full: please tell the SysOp.");
    ASSERT_NE(full, std::string::npos);
    EXPECT_EQ(text.find("Type in the copyright date"), std::string::npos);
    EXPECT_EQ(text.find("Error"), std::string::npos);
    EXPECT_EQ(f.dir.read("TITLE.QLD"), std::string(32767u * 60, 'T'));
    EXPECT_FALSE(f.dir.exists("LATEST.QLD") && !f.dir.read("LATEST.QLD").empty());
  }
}

}  // namespace
}  // namespace qlb::test
