// The six header prompts of Enter A Review and the field line input: what
// each answer stores, where the prompt goes next, and the bells.
#include "entry/entry_prompts.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "door/main_menu.hpp"
#include "entry/edit_screen.hpp"
#include "entry/enter_review.hpp"
#include "entry/text_entry.hpp"
#include "tests/entry/entry_fixture.hpp"

namespace qlb::test {
namespace {

// No real step equals a null pointer, so it can mark the rows that leave.
constexpr Step::Fn kMenu = nullptr;  // leaves for the main menu

// One call of one prompt. `entry` is the index in door.review that gets `before` and is compared
// with `want`; `editing` chooses between the first pass and a change made from the edit screen.
struct PromptCase {
  const char* name;
  Step::Fn prompt;
  bool editing;
  int entry;
  std::string before;  // the entry's value when the prompt starts
  std::string keys;
  std::string want;  // the entry afterwards (ignored when leaving)
  Step::Fn next;     // kMenu: leaves for the main menu
  int bells;
};

// One character more than the 60 of a title or author field and the 40 of a publisher field, so
// the last one must be erased with a bell.
const std::string k61(61, 't');
const std::string k41(41, 'p');

// Each row's keys must be used up exactly. Subject, date and text answers end with "\r", while an
// exit letter or a type digit acts at once: "04x2" drops three keys without a bell and stores "2".
// The control-byte literal is split because a hex escape takes in every hex digit after it, so
// "\x01b" would be one character. An empty answer leaves in the first pass but keeps the old value
// while editing.
const PromptCase kCases[] = {
    {"quote refused", title_prompt, false, kTitle, "", "ab\"c\r", "abc", subject_prompt, 1},
    {"61st character erased", title_prompt, false, kTitle, "", k61 + "\r", std::string(60, 't'),
     subject_prompt, 1},
    {"60 blanks leave", title_prompt, false, kTitle, "", std::string(60, ' ') + "\r", "", kMenu, 0},
    {"three blanks are a title", title_prompt, false, kTitle, "", "   \r", "   ", subject_prompt,
     0},
    {"empty title leaves", title_prompt, false, kTitle, "", "\r", "", kMenu, 0},
    {"empty keeps while editing", title_prompt, true, kTitle, "Old Title", "\r", "Old Title",
     edit_screen, 0},
    {"60 blanks replace while editing", title_prompt, true, kTitle, "Old Title",
     std::string(60, ' ') + "\r", std::string(60, ' '), edit_screen, 0},
    {"control bytes ignored", title_prompt, false, kTitle, "",
     "a\x01"
     "b\x1b\x7f"
     "c\r",
     "abc", subject_prompt, 0},
    {"4-character date refused", copyright_date_prompt, false, kCopyrightDate, "", "1990\r", "1990",
     copyright_date_prompt, 1},
    {"any 10 characters are a date", copyright_date_prompt, false, kCopyrightDate, "",
     "abcdefghij\r", "abcdefghij", title_prompt, 0},
    {"11th date character erased", copyright_date_prompt, false, kCopyrightDate, "",
     "12-31-19901\r", "12-31-1990", title_prompt, 1},
    {"empty date leaves", copyright_date_prompt, false, kCopyrightDate, "", "\r", "", kMenu, 0},
    {"short date while editing replaces and repeats", copyright_date_prompt, true, kCopyrightDate,
     "12-31-1990", "1990\r", "1990", copyright_date_prompt, 1},
    {"empty date keeps while editing", copyright_date_prompt, true, kCopyrightDate, "12-31-1990",
     "\r", "12-31-1990", edit_screen, 0},
    {"subject 07 stored as typed", subject_prompt, false, kSubject, "", "07\r", "07", type_prompt,
     0},
    {"subject 7 stored as typed", subject_prompt, false, kSubject, "", "7\r", "7", type_prompt, 0},
    {"subject exit while editing", subject_prompt, true, kSubject, "12", "e", "12", edit_screen, 0},
    {"subject exit in first pass", subject_prompt, false, kSubject, "", "E", "", kMenu, 0},
    {"type ignores 0, 4 and letters", type_prompt, false, kBookType, "", "04x2", "2",
     authors_prompt, 0},
    {"type exit in first pass", type_prompt, false, kBookType, "", "E", "", kMenu, 0},
    {"type exit while editing", type_prompt, true, kBookType, "1", "e", "1", edit_screen, 0},
    {"61st author character erased", authors_prompt, false, kAuthors, "", k61 + "\r",
     std::string(60, 't'), publisher_prompt, 1},
    {"41st publisher character erased", publisher_prompt, false, kPublisher, "", k41 + "\r",
     std::string(40, 'p'), enter_text_lines, 1},
    {"empty publisher leaves", publisher_prompt, false, kPublisher, "", "\r", "", kMenu, 0},
};

TEST(EntryPrompts, AnswersTable) {
  for (const PromptCase& c : kCases) {
    // A fresh door and directory for each row, so no entry, bell or unread key carries over.
    EntryFixture f;
    f.start();
    f.door.entry.editing = c.editing;
    f.door.review[kReviewer] = "Alice Reader";
    f.door.review[c.entry] = c.before;
    f.caller.type(c.keys);

    Step next;
    bool went_to_menu = false;
    try {
      // Calls the prompt directly rather than through run_door, so the step it returns can be
      // checked without being run.
      next = c.prompt(f.door);
      went_to_menu = next.fn == back_to_menu || next.fn == main_menu;
    } catch (const GoToMenu&) {
      // A prompt may leave by throwing instead of returning a step; both ways count as going to
      // the menu.
      went_to_menu = true;
    }
    // A key left over would mean the prompt finished before the end of the row's input.
    EXPECT_FALSE(f.caller.keys_left()) << c.name;
    EXPECT_EQ(f.caller.bells, c.bells) << c.name;
    if (c.next == kMenu) {
      EXPECT_TRUE(went_to_menu) << c.name;
      // The entry is not compared here, because leaving may have cleared the review.
      continue;
    }
    EXPECT_EQ(next.fn, c.next) << c.name;
    // A refused date is still stored: "1990" replaces the old value, rings once and the same
    // prompt comes next.
    EXPECT_EQ(f.door.review[c.entry], c.want) << c.name;
  }
}

// Two fields are filled beforehand so that the clearing shows. It must reach all the entries, not
// just the one being asked for, or the next review would start with old values.
TEST(EntryPrompts, BlankLineAnswerInFirstPassForgetsTheReview) {
  for (Step::Fn prompt : {title_prompt, authors_prompt, publisher_prompt}) {
    EntryFixture f;
    f.start();
    f.door.review[kCopyrightDate] = "12-31-1990";
    f.door.review[kTitle] = "Kept so far";
    f.caller.type("\r");
    EXPECT_EQ(prompt(f.door).fn, back_to_menu);
    // Entries are numbered from 1, so the loop includes kEntries itself.
    for (int k = 1; k <= kEntries; ++k) EXPECT_EQ(f.door.review[k], "") << k;
  }
}

// After a refused date the prompt says "leave blank to exit", and it does.
TEST(EntryPrompts, BlankAfterRefusedDateLeavesInFirstPass) {
  EntryFixture f;
  f.start();
  // The first answer is stored although refused, so the second, empty one must clear it as well as
  // leave.
  f.caller.type("1990\r").type("\r");
  f.run(enter_review);
  EXPECT_TRUE(f.at_main_menu());
  // The bell belongs to the short date; the blank answer adds none.
  EXPECT_EQ(f.caller.bells, 1);
  EXPECT_EQ(f.door.review[kCopyrightDate], "");
  EXPECT_EQ(f.dir.read("REVIEW.QLD"), "");
}

// `lines` is the whole screen from its top row, including what the caller typed, so an extra or
// missing row fails the case.
struct ScreenCase {
  const char* name;
  Step::Fn prompt;
  std::string keys;
  std::vector<std::string> lines;
};

TEST(EntryPrompts, EditingScreens) {
  // 31 blanks centre the 18-character heading on 80 columns: (80 - 18) / 2 = 31.
  const std::string title_line = std::string(31, ' ') + "( Enter A Review )";
  const ScreenCase cases[] = {
      {"copyright",
       copyright_date_prompt,
       "01-01-2001\r",
       {title_line, "", "   Type in the copyright date and press (ENTER), leave blank to exit", "",
        "    12-31-1990 is the current entry", "   (MM-DD-YYYY)", "    01-01-2001"}},
      {"title",
       title_prompt,
       "New\r",
       {title_line, "", "   Type in the book's complete name and press (ENTER)", "",
        "   Current entry is", "   The Long Road", "  (" + std::string(60, '-') + ")", "   New"}},
      {"publisher",
       publisher_prompt,
       "\r",
       {title_line, "",
        "   Type the publisher's complete name and press (ENTER), leave blank to exit", "",
        "   Current entry is", "   Pine Press", "  (" + std::string(40, '-') + ")", "   "}},
      {"type",
       type_prompt,
       "3",
       {title_line, "", "   Is this book (1)=Fiction  (2)=Non-Fiction  (3)=Not Applicable", "",
        "   Current entry is Non-Fiction", "", "   Press Choice (1 to 3) or (E)xit", "", ""}},
  };
  for (const ScreenCase& c : cases) {
    EntryFixture f;
    f.start();
    f.door.entry.editing = true;
    // All the fields shown by the cases are set for each of them; the type is stored as "2" and
    // must appear as Non-Fiction.
    f.door.review[kCopyrightDate] = "12-31-1990";
    f.door.review[kTitle] = "The Long Road";
    f.door.review[kBookType] = "2";
    f.door.review[kPublisher] = "Pine Press";
    f.caller.type(c.keys);
    // While editing, one accepted or empty answer returns to the edit screen instead of going on
    // to the next header prompt.
    EXPECT_EQ(c.prompt(f.door).fn, edit_screen) << c.name;
    std::vector<std::string> want = c.lines;
    // Drops trailing blanks from the expected rows. For a row of blanks only, find_last_not_of
    // gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    for (auto& line : want) line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(f.caller.screen(), want) << c.name;
  }
}

TEST(EntryPrompts, ColoursOfTheCopyrightPrompt) {
  EntryFixture f;
  f.start();
  f.door.entry.editing = true;
  f.door.review[kCopyrightDate] = "12-31-1990";
  f.caller.type("01-01-2001\r");
  copyright_date_prompt(f.door);
  // Indexed by row, then column, both from 0. Row 4 is "    12-31-1990 is the current entry": four
  // blanks put the date in columns 4 to 13, and after one blank the words start in column 15.
  const auto& colours = f.caller.page_colours();
  EXPECT_EQ(colours[4][4], 7);   // the current date
  EXPECT_EQ(colours[4][15], 5);  // "is the current entry"
  EXPECT_EQ(colours[5][3], 6);   // the hint
  EXPECT_EQ(colours[6][4], 7);   // what the caller types
}

}  // namespace
}  // namespace qlb::test
