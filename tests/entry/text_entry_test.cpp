// The text entry with line wrap: a table of typed lines and what each text
// line holds afterwards, the screen of a wrap, and an upload in one burst.
#include "entry/text_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "door/main_menu.hpp"
#include "entry/edit_screen.hpp"
#include "tests/entry/entry_fixture.hpp"

namespace qlb::test {
namespace {

std::string repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

struct WrapCase {
  const char* name;
  std::string keys;
  std::vector<std::string> lines;  // text lines 1.. afterwards; the rest empty
  Step::Fn next;                   // edit_screen, or main_menu (review forgotten)
  int bells;
};

const std::string x70(70, 'x'), a73(73, 'a'), a74(74, 'a'), z73(73, 'z'), z74(74, 'z');
const std::string thirteen = repeat("l\r", 13);
const std::vector<std::string> thirteen_l(13, "l");

std::vector<std::string> plus(std::vector<std::string> v, const std::string& last) {
  v.push_back(last);
  return v;
}

const WrapCase kCases[] = {
    {"two lines then an empty one",
     "Hello there\rSecond\r\r",
     {"Hello there", "Second"},
     edit_screen,
     0},
    {"empty first line", "\r", {}, main_menu, 0},
    {"blank after 73 characters ends the line", a73 + " b\r\r", {a73, "b"}, edit_screen, 0},
    {"unfinished word carried to the next line",
     x70 + " wor" + "d\r\r",
     {x70, "word"},
     edit_screen,
     0},
    {"earlier blanks stay",
     "ab cd " + std::string(65, 'e') + " fg" + "h\r\r",
     {"ab cd " + std::string(65, 'e'), "fgh"},
     edit_screen,
     0},
    {"74-letter word split at 73", a74 + "\r\r", {a73, "a"}, edit_screen, 0},
    {"line 14 refuses the 74th character", thirteen + z74 + "\r", plus(thirteen_l, z73),
     edit_screen, 1},
    {"blank in column 74 ends line 14", thirteen + z73 + " ", plus(thirteen_l, z73), edit_screen,
     0},
    {"empty line 5", "1\r2\r3\r4\r\r", {"1", "2", "3", "4"}, edit_screen, 0},
    {"leading blank wraps line 1 empty, next ENTER abandons", " " + a73 + "\r", {}, main_menu, 0},
    {"double quote refused", "a\"b\r\r", {"ab"}, edit_screen, 1},
    {"control bytes ignored",
     "a\x1b\x07"
     "b\x01\r\r",
     {"ab"},
     edit_screen,
     0},
};

void start_text(EntryFixture& f) {
  f.start();
  f.door.entry.target_record = 4;
  f.door.review[kCopyrightDate] = "12-31-1990";
  f.door.review[kTitle] = "The Long Road";
  f.door.review[kSubject] = "7";
  f.door.review[kBookType] = "2";
}

TEST(TextEntry, LineWrapTable) {
  for (const WrapCase& c : kCases) {
    EntryFixture f;
    start_text(f);
    f.caller.type(c.keys);
    EXPECT_EQ(enter_text_lines(f.door).fn, c.next) << c.name;
    EXPECT_FALSE(f.caller.keys_left()) << c.name;
    EXPECT_EQ(f.caller.bells, c.bells) << c.name;
    if (c.next == main_menu) {
      for (int k = 1; k <= kEntries; ++k) EXPECT_EQ(f.door.review[k], "") << c.name << k;
      continue;
    }
    for (int n = 1; n <= kTextLines; ++n) {
      const std::string want = n <= static_cast<int>(c.lines.size()) ? c.lines[n - 1] : "";
      EXPECT_EQ(f.door.review[n + 8], want) << c.name << ", line " << n;
    }
    EXPECT_EQ(f.door.review[kReviewer], "Alice Reader") << c.name;
    EXPECT_EQ(f.door.review[kEntryDate], "12-16-2026") << c.name;
  }
}

// The reviewer's name comes from the BBS's drop file; it is stored without
// control bytes like everything the caller types.
TEST(TextEntry, ReviewerNameIsStoredWithoutControlBytes) {
  EntryFixture f;
  f.caller.drop_caller_name = "Alice \x1b[31mReader\x07";
  start_text(f);
  f.caller.type("Text\r\r");
  enter_text_lines(f.door);
  EXPECT_EQ(f.door.review[kReviewer], "Alice [31mReader");
}

// Finds the page line that begins with `start`.
int line_starting(const std::vector<std::string>& page, const std::string& start) {
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i].rfind(start, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

TEST(TextEntry, ScreenBeforeAndAfterAWrap) {
  EntryFixture f;
  start_text(f);
  f.caller.type(x70 + " word\r\r");
  enter_text_lines(f.door);
  const std::vector<std::string> page = f.caller.screen();

  const int limits = line_starting(page, "   You may enter up to");
  ASSERT_GE(limits, 1);
  EXPECT_EQ(page[limits], "   You may enter up to 14 lines of 73 characters.");
  EXPECT_EQ(page[limits + 1], "  (" + std::string(73, '-') + ")");
  // The word has left line 1 and been written again after the label of line 2,
  // where the typing went on; the text starts under the first hyphen.
  EXPECT_EQ(page[limits + 2], " 1 " + x70);
  EXPECT_EQ(page[limits + 3], " 2 word");
  EXPECT_EQ(line_starting(page, " Record number:  4. Copyright 12-31-1990"), 0);

  ASSERT_LT(page.size(), 25u);  // so screen rows are page rows
  const auto& colours = f.caller.page_colours();
  EXPECT_EQ(colours[limits][3], 2);
  EXPECT_EQ(colours[limits + 1][2], 7);
  EXPECT_EQ(colours[limits + 1][3], 6);
  EXPECT_EQ(colours[limits + 2][1], 3);  // the label
  EXPECT_EQ(colours[limits + 3][1], 3);
  EXPECT_EQ(colours[limits + 3][3], 7);  // the carried word
}

TEST(TextEntry, UploadOfFourteenLinesInOneBurst) {
  EntryFixture f;
  start_text(f);
  std::vector<std::string> lines;
  std::string burst;
  for (int n = 1; n <= kTextLines; ++n) {
    // Full 73-character lines and shorter ones; CR and CR LF line ends.
    std::string line = "Line " + std::to_string(n) + " of the upload, with \"quotes\" refused";
    if (n % 3 == 0) line = std::string(73, static_cast<char>('A' + n));
    lines.push_back(line);
    burst += line + (n % 2 == 0 && n < kTextLines ? "\r\n" : "\r");
  }
  f.caller.type(burst);  // queued at once, like a paste
  EXPECT_EQ(enter_text_lines(f.door).fn, edit_screen);
  EXPECT_FALSE(f.caller.keys_left());
  for (int n = 1; n <= kTextLines; ++n) {
    std::string want = lines[n - 1];
    want.erase(std::remove(want.begin(), want.end(), '"'), want.end());
    EXPECT_EQ(f.door.review[n + 8], want) << "line " << n;
  }
}

}  // namespace
}  // namespace qlb::test
