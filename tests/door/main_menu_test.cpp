// Start-up, the main menu and the exit sequence on a scripted caller.
#include "door/main_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "door/exit.hpp"
#include "door/output.hpp"
#include "door/start_up.hpp"
#include "tests/support/door_fixture.hpp"

namespace qlb::test {
namespace {

// True when a line of the page is `line` followed by nothing but blanks: "abc" matches "abc  " but
// not "abcd" or " abc", so the indent has to be part of `line`.
bool page_has(const ScriptedCaller& c, const std::string& line) {
  for (const auto& l : c.page())
    if (l.rfind(line, 0) == 0 && l.find_first_not_of(' ', line.size()) == std::string::npos)
      return true;
  return false;
}

// The write that sent `text`, or nullptr.
const WriteRecord* find_write(const ScriptedCaller& c, const std::string& text) {
  // Compares the whole text of a write and takes the first match, so a line sent in pieces is
  // found by its pieces only. The result points into the transcript of `c`.
  for (const auto& w : c.transcript)
    if (w.text == text) return &w;
  return nullptr;
}

TEST(StartUp, OpeningVersionScreenThenMenu) {
  DoorFixture f;
  f.caller.type("7");
  f.caller.idle(0.5);
  f.caller.type("y");
  EXPECT_EQ(f.run(start_up), 0);

  const WriteRecord* vellomar = find_write(f.caller, "V E L L O M A R");
  ASSERT_NE(vellomar, nullptr);
  EXPECT_EQ(vellomar->colour, 7);
  EXPECT_TRUE(vellomar->centre);
  // This write carries its indent as 34 blanks of its own, while the name above is sent bare with
  // the centre flag set.
  const WriteRecord* version = find_write(f.caller, std::string(34, ' ') + "Version  ");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->colour, 6);
  const WriteRecord* compiled = find_write(f.caller, "Compiled using Door Patch 3.8");
  ASSERT_NE(compiled, nullptr);
  EXPECT_EQ(compiled->colour, 2);
  // Opening: two empty lines, the name, a gap, one more empty line.
  ASSERT_GE(f.caller.transcript.size(), 5u);
  EXPECT_EQ(f.caller.transcript[0].text, "");
  EXPECT_EQ(f.caller.transcript[1].text, "");
  EXPECT_EQ(f.caller.transcript[2].text, "V E L L O M A R");
  // The data files were created empty.
  EXPECT_TRUE(f.dir.exists("REVIEW.QLD"));
  EXPECT_TRUE(f.dir.exists("INDEX.QLD"));
  EXPECT_TRUE(f.dir.exists("TITLE.QLD"));
}

TEST(MainMenu, ScreenForShortBbsName) {
  DoorFixture f;
  f.start_quietly();
  // No key is typed, so the menu is drawn once and stays on the screen for the comparison.
  f.run(main_menu);  // hangs up at the choice
  const std::vector<std::string> expected = {
      "",
      std::string(31, ' ') + "Test BBS presents",
      "",
      std::string(36, ' ') + "Quilbury",
      "",
      std::string(28, ' ') + "(1) Read A Review",
      std::string(28, ' ') + "(2) Read Subject Reviews",
      std::string(28, ' ') + "(3) Enter A Review",
      std::string(28, ' ') + "(4) Delete A Review",
      std::string(28, ' ') + "(5) The Help Menu",
      std::string(28, ' ') + "(6) Turn Color ON/OFF",
      std::string(28, ' ') + "(7) Return to Test BBS",
      "",
      std::string(28, ' ') + "Press Choice  (1 to 7)",
      "",
      "",
      std::string(21, ' ') + "(Alice, you have 45 minutes remaining)",
  };
  EXPECT_EQ(f.caller.screen(), expected);
  // The banner is one line on the screen but goes out as two writes, the name and " presents",
  // each with its own colour.
  EXPECT_EQ(find_write(f.caller, "Test BBS")->colour, 7);
  EXPECT_EQ(find_write(f.caller, " presents")->colour, 2);
  EXPECT_EQ(find_write(f.caller, "Quilbury")->colour, 6);
  // The prompt is sent with a trailing blank, which the expected screen above does not show.
  EXPECT_EQ(find_write(f.caller, "Press Choice  (1 to 7) ")->colour, 7);
}

// Both indents centre a line in 80 columns, rounded down. The banner adds the 9 characters of "
// presents": for a name of 20, (80 - 29) / 2 gives 25. The items line up under the longest one,
// "(7) Return to " plus the name, 14 more than the name: (80 - 34) / 2 = 23. For short names the
// item indent stays at 28, and a negative result becomes 0.
TEST(MainMenu, Indents) {
  struct {
    int length, banner, item;
  } cases[] = {
      {0, 35, 28},  {9, 31, 28},  {10, 30, 28},  // up to 9: items at 28
      {20, 25, 23}, {21, 25, 22}, {66, 2, 0},    // 20 chars: 40 - 17 = 23
      {71, 0, 0},   {200, 0, 0},                 // never negative
  };
  for (const auto& c : cases) {
    EXPECT_EQ(banner_indent(c.length), c.banner) << c.length;
    EXPECT_EQ(item_indent(c.length), c.item) << c.length;
  }
}

// The keys 0, 8, x and Return change nothing, so the 6 after them toggles once and turns the
// colour off. In the second session two toggles bring it back on.
TEST(MainMenu, ColourToggleAndIgnoredKeys) {
  DoorFixture f;
  f.start_quietly();
  f.caller.type("0");
  f.caller.type("8x\r6");
  f.run(main_menu);
  EXPECT_EQ(f.caller.colour_on, 0);
  DoorFixture g;
  g.start_quietly();
  g.caller.type("66");
  g.run(main_menu);
  EXPECT_EQ(g.caller.colour_on, 1);
  // The menu was drawn three times: at start and after each toggle.
  int drawn = 0;
  // Item 1 serves as the mark of a drawn menu, counted over the whole session and not just the
  // last page.
  for (const auto& w : g.caller.transcript)
    drawn += w.text.find("(1) Read A Review") != std::string::npos;
  EXPECT_EQ(drawn, 3);
}

TEST(MainMenu, ChoiceWithoutOperationIsIgnored) {
  DoorFixture f;
  f.start_quietly();
  f.caller.type("1");
  f.run(main_menu);
  // The menu's last line is still on the current page, so the key 1 did not replace the menu with
  // another screen.
  EXPECT_TRUE(page_has(f.caller, std::string(21, ' ') + "(Alice, you have 45 minutes remaining)"));
}

TEST(MainMenu, NoEntriesMessage) {
  DoorFixture f;
  f.start_quietly();
  f.caller.type("x");  // the key that ends the pause
  f.run(show_no_entries);
  EXPECT_EQ(f.caller.bells, 1);
  EXPECT_EQ(f.caller.pauses, 1);
  EXPECT_EQ(find_write(f.caller, "There are no Quilbury entries")->colour, 7);
  // The write holds the bare text; its place is checked in the full output: at the start of a
  // line, 25 blanks in, with an empty line after it.
  EXPECT_NE(
      f.caller.all_text.find("\n" + std::string(25, ' ') + "There are no Quilbury entries\n\n"),
      std::string::npos);
}

// The run starts at the question itself. "q" is passed over, "n" leads to the menu, "7" there asks
// again and "Y" ends the session with status 0.
TEST(ExitQuestion, KeysAndGoodBye) {
  DoorFixture f;
  f.start_quietly();
  f.caller.type("q");  // ignored
  f.caller.type("n");  // back to the menu
  f.caller.type("7Y");
  EXPECT_EQ(f.run(exit_question), 0);
  // The full output of the session, needed because the question, the menu and the good-bye do not
  // share one page.
  const std::string& all = f.caller.all_text;
  EXPECT_NE(all.find(std::string(18, ' ') + "Are you sure you want to exit Quilbury?"),
            std::string::npos);
  EXPECT_NE(all.find("(7) Return to Test BBS"), std::string::npos);  // "n" drew the menu
  // Good-bye lines centred as wholes: 55 and 45 characters.
  const std::string bye = "Good-bye, Alice, have a nice day and a better tomorrow";
  // The indent is worked out from the length of the whole sentence, although the sentence goes out
  // in several writes with their own colours, as the checks below show.
  EXPECT_NE(all.find(std::string(centre_indent(bye.size()), ' ') + bye), std::string::npos);
  const std::string hope = "Sam Sysop hopes that you have enjoyed this door";
  EXPECT_NE(all.find(std::string(centre_indent(hope.size()), ' ') + hope), std::string::npos);
  EXPECT_NE(all.find("Returning to Test BBS\x1b[;0;m"), std::string::npos);
  EXPECT_EQ(find_write(f.caller, "Good-bye")->colour, 1);
  EXPECT_EQ(find_write(f.caller, " and a better tomorrow")->colour, 5);
  EXPECT_EQ(find_write(f.caller, " hopes that you have enjoyed")->colour, 6);
  EXPECT_FALSE(f.door.files.is_open());
}

// A sysop with only a first or only a last name must not leave a blank before or after it, and the
// caller is addressed by the first word of the name: "Ann Lee" becomes "Ann".
TEST(ExitQuestion, OneWordNamesGetNoStrayBlank) {
  const struct {
    const char *caller, *sysop_first, *sysop_last, *bye, *hope;
  } cases[] = {
      {"janer", "janer", "", "Good-bye, janer, have a nice day and a better tomorrow",
       "janer hopes that you have enjoyed this door"},
      {"Ann Lee", "", "Sysop", "Good-bye, Ann, have a nice day and a better tomorrow",
       "Sysop hopes that you have enjoyed this door"},
      {"Ann Lee", "Sam", "Sysop", "Good-bye, Ann, have a nice day and a better tomorrow",
       "Sam Sysop hopes that you have enjoyed this door"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hope);
    DoorFixture f;
    f.caller.drop_caller_name = c.caller;
    f.start_quietly();
    f.caller.sysop_first_name = c.sysop_first;
    f.caller.sysop_last_name = c.sysop_last;
    f.caller.type("Y");
    EXPECT_EQ(f.run(exit_question), 0);
    const std::vector<std::string>& page = f.caller.page();
    for (const std::string want : {c.bye, c.hope}) {
      const std::string line = std::string(centre_indent(static_cast<int>(want.size())), ' ') + want;
      // The whole line is compared, indent included, so one extra blank in the text or a length
      // counted wrongly makes the search fail.
      EXPECT_NE(std::find(page.begin(), page.end(), line), page.end()) << want;
    }
  }
}

// With no keys typed the caller hangs up at the menu. The run still returns 0 and closes the data
// files, but the good-bye text is not sent.
TEST(ExitQuestion, HangUpEndsQuietlyWithFilesClosed) {
  DoorFixture f;
  f.start_quietly();
  EXPECT_EQ(f.run(main_menu), 0);
  EXPECT_TRUE(f.caller.hung_up);
  EXPECT_FALSE(f.door.files.is_open());
  EXPECT_EQ(f.caller.all_text.find("Good-bye"), std::string::npos);
}

}  // namespace
}  // namespace qlb::test
