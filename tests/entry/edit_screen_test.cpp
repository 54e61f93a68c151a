// The numbered edit screen: its layout, an edit of each kind, the refused
// choices, the text-line edit screen, and (E)xit leaving every file alone.
#include "entry/edit_screen.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "door/main_menu.hpp"
#include "entry/enter_review.hpp"
#include "tests/entry/entry_fixture.hpp"

namespace qlb::test {
namespace {

// Puts a review for record 3 into memory and writes no file. Entries 1 to 8 are the header and 9
// to 22 the 14 text lines, of which three are filled.
void fill_review(EntryFixture& f) {
  f.start();
  f.door.entry.target_record = 3;
  ReviewRecord& r = f.door.review;
  r[kCopyrightDate] = "12-31-1990";
  r[kTitle] = "The Long Road";
  // Subject and book type are stored as codes; the screen shows their names, here "Child Care and"
  // and "Non-Fiction".
  r[kSubject] = "7";
  r[kBookType] = "2";
  r[kAuthors] = "Ann Author";
  r[kPublisher] = "Pine Press";
  r[kReviewer] = "Alice Reader";
  r[kEntryDate] = "12-16-2026";
  r[9] = "First";
  r[10] = "Second";
  r[11] = "Third";
}

// The search resumes one character after each hit, so overlapping finds count as well.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An array rather than a pointer, so that sizeof gives its length. Less the closing NUL, that is
// the column where the caller's typing begins.
const char kPrompt[] = " Is this correct? Press (Y)es, (E)xit, or enter number and press (ENTER) ";

TEST(EditScreen, GoldenScreen) {
  EntryFixture f;
  fill_review(f);
  f.caller.type("e");
  // Called directly, the screen returns the next one to run instead of running it; "e" leads to
  // the main menu.
  EXPECT_EQ(edit_screen(f.door).fn, main_menu);
  EXPECT_TRUE(f.door.entry.editing);

  std::vector<std::string> want = {
      " Record number: 3. Copyright 1:12-31-1990",
      "       Title 2:The Long Road",
      "     Subject 3:Child Care and is 4:Non-Fiction",
      "   Author(s) 5:Ann Author",
      "   Publisher 6:Pine Press",
      " Reviewed by 7:Alice Reader. Date 8:12-16-2026",
      std::string(78, '.'),
      " 9:First",
      "10:Second",
      "11:Third",
  };
  // Unused text lines are still listed with their numbers, down to 22, so that the caller can
  // choose one to fill.
  for (int j = 12; j <= 22; ++j) want.push_back(std::to_string(j) + ":");
  want.push_back("");
  want.push_back(std::string(kPrompt) + "e");
  EXPECT_EQ(f.caller.screen(), want);

  // Indexed by row and column from 0. Rows 0 to 5 hold the header, row 6 the rule, rows 7 to 20
  // entries 9 to 22, row 21 is empty and row 22 is the prompt.
  const auto& colours = f.caller.page_colours();
  EXPECT_EQ(colours[0][1], kDefaultColour);        // label
  EXPECT_EQ(colours[0][16], 7);                    // record number
  EXPECT_EQ(colours[0][18], kDefaultColour);       // ". Copyright 1:"
  EXPECT_EQ(colours[2][15], 7);                    // subject name
  EXPECT_EQ(colours[6][0], kDefaultColour);        // the rule
  EXPECT_EQ(colours[7][0], 3);                     // " 9:"
  EXPECT_EQ(colours[7][3], 7);                     // the text
  EXPECT_EQ(colours[20][1], 3);                    // "22:"
  EXPECT_EQ(colours[22][1], 2);                    // the prompt
  EXPECT_EQ(colours[22][sizeof(kPrompt) - 1], 7);  // what the caller types
}

struct EditCase {
  const char* name;
  std::string keys;  // after the edit screen is first drawn; "e" is added
  int entry;
  std::string want;
  // Counted by how often the prompt was written: 2 when a choice was accepted and the screen drawn
  // again, 1 when it was refused in place.
  int screens;  // edit screens drawn in all
  int bells;
};

// The book type takes one key without ENTER. Entries 7 and 8 are accepted as numbers, but nothing
// can be typed there. Of 74 letters the line keeps 73 and the last one rings rather than wrapping
// to the next line. In "123" the 3 rings and 12 stands, and the second ENTER leaves that line
// empty.
TEST(EditScreen, EditsOfEachKind) {
  const EditCase cases[] = {
      {"copyright", "1\r01-01-2001\r", 1, "01-01-2001", 2, 0},
      {"title", "2\rNew Title\r", 2, "New Title", 2, 0},
      {"subject", "3\r12\r", 3, "12", 2, 0},
      {"type", "4\r3", 4, "3", 2, 0},
      {"author(s)", "5\rNew Author\r", 5, "New Author", 2, 0},
      {"publisher", "6\rNew Press\r", 6, "New Press", 2, 0},
      {"reviewer is fixed", "7\r", 7, "Alice Reader", 2, 0},
      {"date is fixed", " 8\r", 8, "12-16-2026", 2, 0},
      {"new text line", "12\rLine four\r", 12, "Line four", 2, 0},
      {"text line replaced", "10\rAnother second\r", 10, "Another second", 2, 0},
      {"empty keeps the text line", "10\r\r", 10, "Second", 2, 0},
      {"no wrap on the line edit", "11\r" + std::string(74, 'w') + "\r", 11, std::string(73, 'w'),
       2, 1},
      {"ENTER alone rings", "\r", 2, "The Long Road", 1, 1},
      {"0 is wiped", "0\r", 2, "The Long Road", 1, 1},
      {"23 is wiped", "23\r", 2, "The Long Road", 1, 1},
      {"letters are wiped", "x\r", 2, "The Long Road", 1, 1},
      {"third digit refused", "123\r\r", 12, "", 2, 1},
  };
  for (const EditCase& c : cases) {
    EntryFixture f;
    fill_review(f);
    f.caller.type(c.keys).type("e");
    f.run(edit_screen);
    EXPECT_TRUE(f.at_main_menu()) << c.name;
    EXPECT_EQ(f.door.review[c.entry], c.want) << c.name;
    EXPECT_EQ(count_of(f.caller.all_text, kPrompt), c.screens) << c.name;
    EXPECT_EQ(f.caller.bells, c.bells) << c.name;
    // Edits stay in memory until the review is saved, and "e" does not save.
    EXPECT_EQ(f.dir.read("REVIEW.QLD"), "") << c.name;
  }
}

// A refused number is wiped from the screen and the prompt is not written
// again; the caller types on the same line.
TEST(EditScreen, RefusedNumberIsWipedInPlace) {
  EntryFixture f;
  fill_review(f);
  f.caller.type("23\r").type("e");
  edit_screen(f.door);
  // The screen must end with one prompt and the "e" right after it, with no trace of the 23.
  EXPECT_EQ(f.caller.screen().back(), std::string(kPrompt) + "e");
}

TEST(EditScreen, OneThenYesSavesAtOnce) {
  EntryFixture f;
  fill_review(f);
  // The files are empty here, so the review goes in as the first record and TITLE.QLD holds
  // exactly one title of 60 bytes.
  f.door.entry.target_record = 1;
  f.caller.type("1y");
  f.run(edit_screen);
  EXPECT_EQ(f.dir.read("TITLE.QLD"), pad("The Long Road", 60));
  EXPECT_TRUE(f.at_main_menu());
}

struct LineEditCase {
  const char* name;
  int j;
  std::string prior;  // entry j - 1 before the edit (j > 9)
  std::vector<std::string> lines;
};

TEST(EditScreen, TextLineEditScreens) {
  const std::string ruler = "  (" + std::string(73, '-') + ")";
  const std::string you_must = "  You must type the entire line and press (ENTER)";
  const LineEditCase cases[] = {
      {"line 4 after a typed line",
       12,
       "Third",
       {"", you_must, "", "  Prior line is", "", "   Third", "",
        "  This is line number 4 of 14, and is a new entry", "", ruler, ""}},
      {"line 1 has no prior line",
       9,
       "",
       {"", you_must, "", "  This is line number 1 of 14", "", "   First", ruler, ""}},
      {"prior line of blanks",
       12,
       "   ",
       {"", you_must, "", "  Prior line is blank", "",
        "  This is line number 4 of 14, and is a new entry", "", ruler, ""}},
  };
  for (const LineEditCase& c : cases) {
    EntryFixture f;
    fill_review(f);
    f.door.entry.editing = true;
    // Entry 9 is the first text line. The entry before it is the review date, which must be
    // neither overwritten here nor shown as a prior line.
    if (c.j > 9) f.door.review[c.j - 1] = c.prior;
    const std::string before = f.door.review[c.j];
    // ENTER alone ends the edit and keeps the line as it was, which the last check relies on.
    f.caller.type("\r");
    edit_text_line(f.door, c.j);
    EXPECT_EQ(f.caller.screen(), c.lines) << c.name;
    EXPECT_EQ(f.door.review[c.j], before) << c.name;
  }
}

TEST(EditScreen, ColoursOfTheTextLineEdit) {
  EntryFixture f;
  fill_review(f);
  f.door.entry.editing = true;
  // An empty prior line takes no row for its text, so the line number stands in row 5 and the
  // ruler in row 7.
  f.door.review[11] = "";
  f.caller.type("\r");
  edit_text_line(f.door, 12);
  const auto& colours = f.caller.page_colours();
  EXPECT_EQ(colours[3][2], 5);   // "Prior line is"
  EXPECT_EQ(colours[3][17], 1);  // "blank"
  EXPECT_EQ(colours[5][2], 2);   // "This is line number"
  // Two blanks and "This is line number " fill columns 0 to 21, which puts the 4 at 22 and, after
  // " of ", the 14 at 27.
  EXPECT_EQ(colours[5][22], 7);  // 4
  EXPECT_EQ(colours[5][27], 7);  // 14
  EXPECT_EQ(colours[7][5], 6);   // the ruler
}

TEST(EditScreen, ExitLeavesEveryFileUnchanged) {
  EntryFixture f;
  f.start();
  f.seed(1, make_review("One", "Bob"));
  f.seed(2, make_review("Two", "Bob"));
  // Filler that a real save would not produce, so a rewrite of either bulletin file would show in
  // the comparison.
  f.dir.write("LATEST.QLD", std::string(770, '#'));
  f.dir.write("BULLETIN.TXT", "old page\r\n");
  const FileSet before = f.files();
  // The empty line after "Some text" ends the text entry and brings up the edit screen, where the
  // title is changed before the exit.
  f.caller.type(header_keys()).type("Some text\r\r").type("2\rChanged\r").type("E");
  f.run(enter_review);
  EXPECT_TRUE(f.at_main_menu());
  // Shows that the edit screen was really reached; without it, a run that stopped early would also
  // leave the files unchanged.
  EXPECT_NE(f.caller.all_text.find(kPrompt), std::string::npos);
  EXPECT_TRUE(f.files() == before);
}

}  // namespace
}  // namespace qlb::test
