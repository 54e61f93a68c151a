#include "library/bulletin.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "library/layout.hpp"
#include "test_dir.hpp"

namespace qlb {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kFree = std::string(72, '.') + "    0";

// One LATEST.QLD record, spelled out.
std::string entry(const std::string& title, const std::string& date, const std::string& number) {
  return title + std::string(62 - title.size(), '.') + date + number;
}

class BulletinTest : public ::testing::Test {
 protected:
  void save(int n, const std::string& title, const std::string& today = "03-04-2026") {
    update_bulletin_on_save(place, n, title, today, [&] { ++messages; });
  }
  std::string latest() { return read_file(dir.file("LATEST.QLD")); }
  std::string record(int i) { return latest().substr((i - 1) * 77, 77); }
  // Saves records 1..10 with titles "Book n": record 1 of the list is then 10.
  void save_ten() {
    for (int n = 1; n <= 10; ++n) save(n, "Book " + std::to_string(n));
  }

  TempDir dir;
  BulletinPlace place{dir.data(), ""};
  int messages = 0;
};

TEST_F(BulletinTest, FirstSaveCreatesTenRecords) {
  save(7, "Dune");
  std::string expected = entry("Dune", "03-04-2026", "    7");
  for (int i = 2; i <= 10; ++i) expected += kFree;
  EXPECT_EQ(latest().size(), 770u);
  EXPECT_EQ(latest(), expected);
  EXPECT_EQ(messages, 0);  // no text page configured: no message, no page
  EXPECT_FALSE(exists(dir.file("BULLETIN.TXT")));
}

TEST_F(BulletinTest, EleventhSaveDropsTheOldest) {
  save_ten();
  save(11, "Book 11", "03-05-2026");
  EXPECT_EQ(latest().size(), 770u);
  EXPECT_EQ(record(1), entry("Book 11", "03-05-2026", "   11"));
  for (int i = 2; i <= 10; ++i) {
    EXPECT_EQ(record(i),
              entry("Book " + std::to_string(12 - i), "03-04-2026", bulletin_number_field(12 - i)))
        << i;
  }
}

TEST_F(BulletinTest, DeleteClosesTheGapOrChangesNothing) {
  save_ten();
  const std::string before = latest();
  update_bulletin_on_delete(place, 42, "03-06-2026");
  EXPECT_EQ(latest(), before);
  // Record 7 is entry 4 of the list (10, 9, 8, 7, ...).
  update_bulletin_on_delete(place, 7, "03-06-2026");
  const std::string after = latest();
  EXPECT_EQ(after.substr(0, 3 * 77), before.substr(0, 3 * 77));
  EXPECT_EQ(after.substr(3 * 77, 6 * 77), before.substr(4 * 77, 6 * 77));
  EXPECT_EQ(record(10), kFree);
  // The free slot's 0 never matches; an empty file is left as it is.
  update_bulletin_on_delete(place, 0, "03-06-2026");
  EXPECT_EQ(latest(), after);
  TempDir empty;
  write_file(empty.file("LATEST.QLD"), "");
  update_bulletin_on_delete({empty.data(), "PAGE.TXT"}, 1, "03-06-2026");
  EXPECT_EQ(read_file(empty.file("LATEST.QLD")), "");
  EXPECT_FALSE(exists(empty.file("PAGE.TXT")));
}

TEST_F(BulletinTest, OnlyTheFirstEntryWithTheNumberIsRemoved) {
  save(3, "Old three");
  save(5, "Five");
  save(3, "New three");
  update_bulletin_on_delete(place, 3, "03-06-2026");
  EXPECT_EQ(record(1), entry("Five", "03-04-2026", "    5"));
  EXPECT_EQ(record(2), entry("Old three", "03-04-2026", "    3"));
  EXPECT_EQ(record(3), kFree);
}

TEST_F(BulletinTest, TextPageBytes) {
  place.bulletin_file_name = "BULLETIN.TXT";
  save(12, std::string(60, 'T'));
  save(3, "Ten chars!");
  EXPECT_EQ(messages, 2);
  const std::string eq(78, '='), crlf = "\r\n";
  std::string expected =
      " " + crlf + eq + crlf + "              The Latest Quilbury Reviews as of 03-04-2026" + crlf +
      std::string(78, '-') + crlf +
      "                            Title                                     Date" + crlf + eq +
      crlf + " " + crlf;
  expected += "  1: Ten chars!" + std::string(52, '.') + "03-04-2026" + crlf;
  expected += "  2: " + std::string(60, 'T') + "..03-04-2026" + crlf;
  for (const char* label : {" 3", " 4", " 5", " 6", " 7", " 8", " 9", "10"}) {
    expected += std::string(" ") + label + ": " + std::string(72, '.') + crlf;
  }
  expected += " " + crlf + eq + crlf;
  const std::string page = read_file(dir.file("BULLETIN.TXT"));
  EXPECT_EQ(page, expected);
  size_t lines = 0;
  for (size_t p = 0; (p = page.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 19u);
  // The page's temporary file was renamed in: nothing else is left.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename();
    EXPECT_NE(name.rfind("BULLETIN.TXT.", 0), 0u) << name << " left behind";
  }

  // A delete of a listed review rewrites the page with its date; one of a
  // review not listed leaves the page alone.
  update_bulletin_on_delete(place, 99, "12-31-2026");
  EXPECT_EQ(read_file(dir.file("BULLETIN.TXT")), expected);
  update_bulletin_on_delete(place, 3, "12-31-2026");
  const std::string rewritten = read_file(dir.file("BULLETIN.TXT"));
  EXPECT_NE(rewritten.find("as of 12-31-2026\r\n"), std::string::npos);
  EXPECT_NE(rewritten.find("\r\n  1: " + std::string(60, 'T') + ".."), std::string::npos);
}

// The page is shown to callers as it is: a title that carries a control
// byte or the UTF-8 form of a C1 control (C2 9B is CSI) is shown with '?'
// in its place, and LATEST.QLD keeps the title as stored.
TEST_F(BulletinTest, PageCarriesNoTerminalControls) {
  place.bulletin_file_name = "BULLETIN.TXT";
  const std::string title =
      "Bad\xC2\x9B"
      "2J\x07\x1b[31m\xC2\xA0ok\x7f";
  save(5, title);
  const std::string page = read_file(dir.file("BULLETIN.TXT"));
  const std::string shown = "Bad\xC2?2J??[31m\xC2\xA0ok?";
  EXPECT_NE(page.find("  1: " + shown + std::string(62 - title.size(), '.')), std::string::npos);
  EXPECT_EQ(page.find("\xC2\x9B"), std::string::npos);
  EXPECT_EQ(record(1), entry(title, "03-04-2026", "    5"));
}

TEST_F(BulletinTest, ShortOrDamagedDataFile) {
  // Three records, the second with a damaged number, then part of a fourth.
  write_file(dir.file("LATEST.QLD"), entry("A", "01-01-2000", "    1") +
                                         entry("B", "01-01-2000", " 12ab") +
                                         entry("C", "01-01-2000", "zzzzz") + "partial");
  save(4, "D");
  EXPECT_EQ(latest().size(), 770u);
  EXPECT_EQ(record(1), entry("D", "03-04-2026", "    4"));
  EXPECT_EQ(record(2), entry("A", "01-01-2000", "    1"));
  EXPECT_EQ(record(3), entry("B", "01-01-2000", " 12ab"));
  EXPECT_EQ(record(4), entry("C", "01-01-2000", "zzzzz"));
  for (int i = 5; i <= 10; ++i) EXPECT_EQ(record(i), kFree) << i;
  // Numbers are read as far as they go: " 12ab" names record 12.
  update_bulletin_on_delete(place, 12, "03-04-2026");
  EXPECT_EQ(record(3), entry("C", "01-01-2000", "zzzzz"));

  // A one-record file: a delete reads the missing records as free slots.
  write_file(dir.file("LATEST.QLD"), entry("A", "01-01-2000", "    1"));
  update_bulletin_on_delete(place, 1, "03-04-2026");
  std::string all_free;
  for (int i = 0; i < 10; ++i) all_free += kFree;
  EXPECT_EQ(latest(), all_free);
}

TEST_F(BulletinTest, WriteTextBulletinWithoutNameWritesNothing) {
  write_text_bulletin(place, "03-04-2026");
  EXPECT_FALSE(exists(dir.file("LATEST.QLD")));
  place.bulletin_file_name = dir.file("abs.txt");  // an absolute name is used as it is
  write_text_bulletin(place, "03-04-2026");
  EXPECT_EQ(read_file(dir.file("abs.txt")).size(), 1255u);  // 19 lines of ten free slots
}

TEST_F(BulletinTest, PageBehindASymbolicLinkIsReplacedThroughIt) {
  ASSERT_EQ(mkdir(dir.file("bbs").c_str(), 0755), 0);
  write_file(dir.file("bbs/latest.txt"), "old page");
  ASSERT_EQ(symlink("bbs/latest.txt", dir.file("PAGE.TXT").c_str()), 0);
  place.bulletin_file_name = "PAGE.TXT";
  save(1, "Dune");
  struct stat st;
  ASSERT_EQ(lstat(dir.file("PAGE.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(read_file(dir.file("bbs/latest.txt")).find("  1: Dune...."), std::string::npos);
}

}  // namespace
}  // namespace qlb
