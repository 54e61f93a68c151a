// The four help screens as the caller meets them: title, pages, page ends,
// the final pause, the quoted lines in their colours, and the way back to the
// help menu.
#include "help/help_screens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "help/help_menu.hpp"
#include "tests/support/door_fixture.hpp"

namespace qlb {
namespace {

using test::WriteRecord;

// The expected layout of one help screen. The tests derive the keys to type and the page ends to
// count from it: a screen of n pages has n - 1 page ends and then one final pause.
struct ScreenCase {
  char key;                // help-menu choice
  std::string title_line;  // as written, leading blanks included
  // True when an empty line stands between the title and the text; false when the text starts on
  // the very next line, as on screen 4.
  bool title_gap;
  int pages;
  // Must hold pages - 1 entries, because the page with index p (from 0) reads top_gaps[p - 1]. A
  // one-page screen leaves it empty.
  std::vector<bool> top_gaps;  // pages 2.. start below an empty line
};

// The blanks before a title are part of the expected text, since the title is compared both as a
// row of the page and as one written record. For screen 3, {false, true} means page 2 starts on
// its first row and page 3 one row lower.
const ScreenCase kScreens[] = {
    {'1', std::string(20, ' ') + "( Help Screen For Read A Review )", true, 1, {}},
    {'2', std::string(16, ' ') + "( Help Screen For Read Subject Reviews )", true, 2, {true}},
    {'3', std::string(18, ' ') + "( Help Screen For Enter A Review )", true, 3, {false, true}},
    {'4', std::string(20, ' ') + "( Help Screen For Delete A Review )", false, 1, {}},
};

const char kMenuTitle[] = "( Quilbury, Help Menu )";

// A session from the help menu. The caller hangs up when the keys run out.
struct Session : test::DoorFixture {
  // The whole session runs inside the constructor, so a test only inspects what was recorded. The
  // keys must be queued before run(), which plays the menu until they are used up.
  explicit Session(const std::string& keys) {
    start_quietly();
    caller.type(keys);
    run(help_menu);
  }
  // Everything written, one entry per cleared screen, each split into lines
  // (the last is the line the cursor is on).
  std::vector<std::vector<std::string>> screens() const {
    // Starts with one screen holding one empty line, so that back() is valid before any character
    // is read. Text written before the first clear therefore lands in entry 0, and the first
    // cleared screen is entry 1.
    std::vector<std::vector<std::string>> out(1, std::vector<std::string>(1));
    for (char c : caller.all_text) {
      if (c == '\f') {
        // A clear opens a new screen that again holds one empty line. Two clears in a row would
        // leave an extra blank screen, which the tests' screen counts would catch.
        out.emplace_back(1);
      } else if (c == '\n') {
        out.back().emplace_back();
      } else {
        out.back().back() += c;
      }
    }
    return out;
  }
  // Counts the transcript records of one kind; each comparison adds 0 or 1.
  int count(WriteRecord::Kind kind) const {
    int n = 0;
    for (const WriteRecord& w : caller.transcript) n += w.kind == kind;
    return n;
  }
};

// Searches inside each line rather than comparing whole lines, because the menu title is centred
// and so has blanks before it.
bool is_help_menu(const std::vector<std::string>& screen) {
  for (const std::string& line : screen) {
    if (line.find(kMenuTitle) != std::string::npos) return true;
  }
  return false;
}

// Walks each screen from the help menu to its end and back. Screen 3, with three pages, gets the
// keys "3NN ": the choice, two answers at page ends and one key for the pause. The keys then run
// out at the help menu, which ends the session.
TEST(HelpScreens, EveryPageInTurnThenPauseAndTheHelpMenu) {
  for (const ScreenCase& c : kScreens) {
    SCOPED_TRACE(c.title_line);
    // Any answer but "E" at a page end goes on; any key ends the pause.
    Session s(std::string(1, c.key) + std::string(c.pages - 1, 'N') + " ");
    EXPECT_EQ(s.count(WriteRecord::kMore), c.pages - 1);
    EXPECT_EQ(s.caller.pauses, 1);

    // Before the first clear nothing; then the menu, the pages, the menu.
    const auto screens = s.screens();
    // Three entries come on top of the pages: the one before the first clear, the menu at the
    // start and the menu at the end. Screen 3 thus gives 6. This has to be an ASSERT, as the loop
    // below indexes screens[2 + p].
    ASSERT_EQ(screens.size(), static_cast<std::size_t>(c.pages) + 3);
    EXPECT_TRUE(is_help_menu(screens[1]));
    EXPECT_TRUE(is_help_menu(screens.back()));

    for (int p = 0; p < c.pages; ++p) {
      const auto& page = screens[2 + p];
      // The checks below read rows 0 and 1 and the last three rows, so a shorter page would be
      // indexed out of range or have its rows checked twice over.
      ASSERT_GE(page.size(), 4u) << "page " << p + 1;
      if (p == 0) {
        EXPECT_EQ(page[0], c.title_line);
        EXPECT_EQ(page[1].empty(), c.title_gap);
      } else {
        EXPECT_EQ(page[0].empty(), c.top_gaps[p - 1]) << "page " << p + 1;
        // The row after the expected gap must hold text, so a page never starts below two empty
        // lines.
        EXPECT_FALSE(page[c.top_gaps[p - 1] ? 1 : 0].empty()) << "page " << p + 1;
      }
      // One empty line after the last text, then the page end or the pause.
      const std::size_t n = page.size();
      // Counting from the end, n - 1 is the line the cursor rests on, n - 2 the one empty line and
      // n - 3 the last line of text.
      EXPECT_EQ(page[n - 1], "");
      EXPECT_EQ(page[n - 2], "") << "page " << p + 1;
      EXPECT_NE(page[n - 3], "") << "page " << p + 1;
    }

    // The title is a prompt placed by its own blanks, not centred.
    bool found = false;
    // Looks for a record whose text is the complete title line, blanks included. A title written
    // in several parts would not match, and found stays false so that the missing checks are
    // noticed.
    for (const WriteRecord& w : s.caller.transcript) {
      if (w.text != c.title_line) continue;
      found = true;
      EXPECT_EQ(w.kind, WriteRecord::kPrompt);
      EXPECT_FALSE(w.centre);
    }
    EXPECT_TRUE(found);
  }
}

// Leaves each screen at each of its page ends. For screen 3 and end 2 the keys are "3\rE": Enter
// passes the first page end and E leaves at the second. That gives two page ends, no pause and 5
// screens: the entry before the first clear, the menu, two pages and the menu. One-page screens
// have no page end, so the inner loop skips them.
TEST(HelpScreens, ExitAtAPageEndReturnsToTheHelpMenu) {
  for (const ScreenCase& c : kScreens) {
    for (int end = 1; end < c.pages; ++end) {
      SCOPED_TRACE(c.title_line + ", page end " + std::to_string(end));
      Session s(std::string(1, c.key) + std::string(end - 1, '\r') + "E");
      EXPECT_EQ(s.count(WriteRecord::kMore), end);
      EXPECT_EQ(s.caller.pauses, 0);
      const auto screens = s.screens();
      ASSERT_EQ(screens.size(), static_cast<std::size_t>(end) + 3);
      EXPECT_TRUE(is_help_menu(screens.back()));
    }
  }
}

// Lines the caller must see exactly, piece by piece with their colours.
struct QuotedLine {
  char key;
  // Counts from 1; page - 1 page ends have to be passed to reach it.
  int page;
  std::vector<std::pair<std::string, int>> pieces;
};

// Builds the common case, a line in colour 0 throughout.
QuotedLine line(char key, int page, std::string text) { return {key, page, {{text, 0}}}; }

// This text and kConduct each close two screens, so they are quoted once here and looked up on
// both: kBulletin on screens 1 and 2, kConduct on screens 3 and 4.
const char kBulletin[] = "     Your Sysop may be implementing the Quilbury Bulletin. The bulletin";
const char kConduct[] =
    "     It is the Sysop's task to delete those reviews that are in poor taste.";

// The pieces of an entry must join to the complete row, leading blanks included, because the row
// is found by exact comparison. Changing a help text means changing its quote here too.
const std::vector<QuotedLine> kQuoted = {
    line('1', 1, "     To display a review you must first enter the number of the review"),
    line('1', 1, "  loads in the review and displays it on the screen. There is a limit of"),
    line('1', 1, "  20 titles per screen. If the screen is full, and you want to see more"),
    line('1', 1, "  titles, press (N)ext for the next screen and repeat the process. After"),
    line('1', 1, "  pressing (ENTER) or (E)xit to return to the Main Menu."),
    line('1', 1, "     If you want to see more than one review, all of one category with"),
    line('1', 1, "  colors, please use the color option. The program is better in color."),
    line('1', 1, kBulletin),

    line('2', 1, "     First, you are prompted for the type of book that you want to see"),
    line('2', 1, "  Western. Press Choice (1 to 36) or (E)xit."),
    line('2', 1, "  are (1)=Fiction, (2)=Non-Fiction, (3)=Not Applicable, and (4)=ALL."),
    line('2', 1, "  Press (1 to 4) or (E)xit for the Main Menu."),
    line('2', 1, "     Third, you are prompted to enter a date. Leave date blank if you want"),
    {'2',
     1,
     {{"  the date using ", 0},
      {"MM-DD-YYYY", 6},
      {" or ", 0},
      {"MMDDYYYY", 6},
      {". Any character may separate the", 0}}},
    line('2', 1, "  sets of digits."),
    line('2', 2, "     Fourth, the program scans for all matches for the chosen categories."),
    line('2', 2, "     The program is designed for a color display. If your system cam use"),
    line('2', 2, "  ANSI colors (used by PCBoard) then it is suggested that you use the color"),
    line('2', 2, kBulletin),

    line('3', 1, "     To Enter a Review you must answer the prompts as they appear on the"),
    line('3', 1, "  (1 to 36). (4) Type of book: 1=Fiction, 2=Non-Fiction, 3=Not Applicable"),
    line('3', 1, "     (9) through (22) are up to fourteen, seventy three character, lines of"),
    {'3',
     2,
     {{"     Required inputs have a line of dashes ", 0},
      {"(", 7},
      {"---", 6},
      {") that represent the maximum", 0}}},
    line('3', 2, "  all inputs. The only keyboard character not permitted is the quote mark."),
    line('3', 2, "     After all entries have been entered the edit screen displays all data"),
    line('3', 2, "  and is numbered (1: to 22:). You are prompted for a (Y) if the data is"),
    line('3', 2, "     It is suggested that you write out your review before entering it into"),
    line('3', 3, "     You can also do a ASCII upload directly into the main text input routine"),
    line('3', 3, "  but make sure your lines do not exceed 73 characters or 14 lines. This only"),
    {'3',
     3,
     {{"  works in the main text input, ", 0}, {"DO NOT TRY THIS ON THE OTHER INPUTS.", 1}}},
    line('3', 3, "     Each entry remains posted for three months before they are deleted. On"),
    line('3', 3, "  the daily first use of Quilbury the expired listings are deleted. The"),
    line('3', 3, "  deletion process is to keep the reviews as current as possible."),
    line('3', 3, kConduct),
    line('3', 3, "  everyone else."),

    {'4',
     1,
     {{"      First, you must get the record number from either the ", 0},
      {"(", 7},
      {"R", 6},
      {"ead", 2},
      {" A", 6}}},
    {'4',
     1,
     {{"  Review) listing showing the title and record number, or from the ", 0},
      {"(", 7},
      {"R", 6},
      {"ead", 2}}},
    line('4', 1, "  Subject Reviews) display screen. The record number is in the upper left-"),
    line('4', 1, "  hand corner of the screen. (E)xit is from the input position."),
    line('4', 1, "     Second, the program gets the record to confirm that you are the"),
    line('4', 1, "  (Y) to confirm deletion or (ANY OTHER KEY) to terminate the deletion."),
    line('4', 1, "  If you delete the record or not, you are returned to the input position."),
    line('4', 1, kConduct),
    line('4', 1, "  everyone else."),
};

// Checks each quoted line in a session of its own, so a failed ASSERT ends the test at the first
// line that does not match, and the trace names the screen, page and text.
TEST(HelpScreens, QuotedLinesOnTheirPagesInTheirColours) {
  for (const QuotedLine& q : kQuoted) {
    std::string text;
    for (const auto& piece : q.pieces) text += piece.first;
    SCOPED_TRACE(std::string("screen ") + q.key + ", page " + std::to_string(q.page) + ": " + text);
    // Stop on the page: the caller hangs up at its page end or pause.
    test::DoorFixture f;
    f.start_quietly();
    // No key is typed for the quoted page itself, so it is still the current page when the session
    // ends. For page 3 of screen 3 the keys are "3\r\r", and the caller hangs up at the final
    // pause.
    f.caller.type(std::string(1, q.key) + std::string(q.page - 1, '\r'));
    f.run(help_menu);

    const auto& page = f.caller.page();
    std::size_t row = 0;
    while (row < page.size() && page[row] != text) ++row;
    // Must stop the test here, since row also indexes the colours and would be past their end.
    ASSERT_LT(row, page.size()) << "not on the page";
    const std::vector<int>& colours = f.caller.page_colours()[row];
    // Runs on across the pieces and is not reset between them. In the date line of screen 2, "
    // the date using " fills columns 0 to 16, so "MM-DD-YYYY" is compared at columns 17 to 26.
    std::size_t column = 0;
    for (const auto& [piece, colour] : q.pieces) {
      for (std::size_t i = 0; i < piece.size(); ++i, ++column) {
        ASSERT_EQ(colours[column], colour) << "column " << column << " of \"" << piece << '"';
      }
    }
  }
}

// A prompt line goes out through door_write_prompt and a line end; a line of
// pieces through one write per piece, the last ending the line.
TEST(HelpScreens, PromptLinesAndPiecesAreWrittenPieceByPiece) {
  // Writes three lines straight to the door, without the menu, so the transcript must hold nothing
  // but their records.
  test::DoorFixture f;
  f.start_quietly();
  test::ScriptedCaller& c = f.caller;
  Door& d = f.door;
  const auto& screens = help_screens();

  // The indices pick three kinds of line: one plain piece, one prompt piece, and prompt and plain
  // pieces mixed. Adding or moving lines in the first two paragraphs of these pages can shift
  // them.
  const HelpLine& plain = screens[0].pages[0].paragraphs[0]->lines[0];
  const HelpLine& prompt = screens[0].pages[0].paragraphs[0]->lines[6];
  const HelpLine& types = screens[1].pages[0].paragraphs[1]->lines[1];
  write_help_line(d, plain);
  write_help_line(d, prompt);
  write_help_line(d, types);

  struct Expected {
    WriteRecord::Kind kind;
    std::string text;
  };
  // The plain line gives one record, the prompt line two and the mixed line four, seven in all. A
  // prompt does not end its line, so an empty kLine follows when the last piece is a prompt.
  const std::vector<Expected> expected = {
      {WriteRecord::kLine,
       "     To display a review you must first enter the number of the review"},
      {WriteRecord::kPrompt, "  pressing (ENTER) or (E)xit to return to the Main Menu."},
      {WriteRecord::kLine, ""},
      {WriteRecord::kPrompt, "  are (1)=Fiction, (2)="},
      {WriteRecord::kWrite, "Non-Fiction, "},
      {WriteRecord::kPrompt, "(3)=Not Applicable, and (4)=ALL."},
      {WriteRecord::kLine, ""},
  };
  // Compared first, and with ASSERT, because the loop indexes the transcript by the length of
  // expected.
  ASSERT_EQ(c.transcript.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(c.transcript[i].kind, expected[i].kind) << i;
    EXPECT_EQ(c.transcript[i].text, expected[i].text) << i;
  }
}

}  // namespace
}  // namespace qlb
