/*
 * Checks the subject list, the prompt under it and the answers the prompt takes. Starting the
 * session loads the names, from TYPE.DAT when it has usable ones and otherwise from the built-in
 * list; show_subject_screen then draws them and empties the line buffer, and read_subject_number
 * takes the scripted keys. The door's subject_count sets both the range in the prompt and the
 * numbers accepted.
 */
#include "reading/subject_screen.hpp"

#include "tests/reading/reading_fixture.hpp"

namespace qlb::test {
namespace {

std::string prompt_for(int count) {
  return "  Enter number of book's subject (1 to " + std::to_string(count) +
         ") and press (ENTER) or (E)xit";
}

// Names run left to right, three to a row, so the row count is the number of names divided by
// three and rounded up: 54 gives 18, 10 gives 4 and 2 gives 1.
TEST(SubjectScreen, Rows) {
  const struct {
    const char* name;
    const char* type_dat;  // nullptr: no TYPE.DAT, the built-in list
    int count;
    std::vector<std::string> rows;  // first and last rows
    std::size_t row_count;
  } cases[] = {
      {"54 built-in",
       nullptr,
       54,
       {"  ( 1)=Action/Adventure  ( 2)=Adult             ( 3)=Art",
        "  (52)=True Crime        (53)=Western           (54)=Young Adult"},
       18},
      {"10 names",
       "One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight\nNine\nTen\n",
       10,
       {"  ( 1)=One               ( 2)=Two               ( 3)=Three", "  (10)=Ten"},
       4},
      {"2 names", "Alpha\nBeta\n", 2, {"  ( 1)=Alpha             ( 2)=Beta"}, 1},
      {"no usable name: the built-in list",
       "\n \n\n",
       54,
       {"  ( 1)=Action/Adventure  ( 2)=Adult             ( 3)=Art",
        "  (52)=True Crime        (53)=Western           (54)=Young Adult"},
       18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    if (c.type_dat) s.f.dir.write("TYPE.DAT", c.type_dat);
    s.start();
    ASSERT_EQ(s.door.subject_count, c.count);
    s.door.io.line_buffer = "stale";
    show_subject_screen(s.door);
    const auto page = s.page();
    // An empty line, the rows, an empty line, the prompt.
    ASSERT_EQ(page.size(), c.row_count + 3);
    EXPECT_EQ(page[0], "");
    EXPECT_EQ(page[1], c.rows.front());
    EXPECT_EQ(page[c.row_count], c.rows.back());
    EXPECT_EQ(page[c.row_count + 1], "");
    EXPECT_EQ(page.back(), prompt_for(c.count));
    EXPECT_EQ(s.colour_of("  Enter number"), 2);
    EXPECT_TRUE(s.door.io.line_buffer.empty());
  }
}

TEST(SubjectScreen, FullRowIs71Characters) {
  Session s;
  s.start();
  show_subject_screen(s.door);
  int rows = 0;
  for (const WriteRecord& w : s.caller.transcript) {
    // Rows are measured in the transcript because page() would strip the padding of the third
    // column. Two leading blanks and three columns of 23, five for the number and 18 for the name,
    // make 71; the prompt line starts differently and is passed over.
    if (w.kind == WriteRecord::kPrompt && w.text.rfind("  (", 0) == 0) {
      EXPECT_EQ(w.text.size(), 71u) << w.text;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 18);
}

TEST(SubjectScreen, EditingModeShowsTheCurrentChoice) {
  Session s;
  s.start();
  s.door.entry.editing = true;
  s.door.review[kSubject] = "07";
  show_subject_screen(s.door);
  const auto page = s.page();
  ASSERT_GE(page.size(), 4u);
  EXPECT_EQ(page[page.size() - 3], "  Current entry is choice (07), Child Care");
  EXPECT_EQ(page[page.size() - 2], "");
  EXPECT_EQ(s.colour_of("  Current entry"), 5);
  EXPECT_EQ(s.colour_at("  Current entry", 32), 7);  // "Child Care"
}

// The buffer keeps the digits as typed, so "07" returns 7 but stays "07". In the longest script 0,
// 55 and x each cost one bell before 7 is taken; rubbing out past the start of the line costs
// none.
TEST(ReadSubjectNumber, Answers) {
  const struct {
    const char* keys;
    int number;
    const char* kept;
    int bells;
  } cases[] = {
      {"7\r", 7, "7", 0},           {"07\r", 7, "07", 0},
      {"54\r", 54, "54", 0},        {"123\r", 12, "12", 1},  // the third character is refused
      {"0\r55\rx\r7\r", 7, "7", 3},                          // each wiped with the bell
      {"\r3\r", 3, "3", 1},                                  // ENTER alone: the bell
      {"7\b\b9\r", 9, "9", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s;
    s.start();
    show_subject_screen(s.door);
    s.caller.type(c.keys);
    const std::optional<int> v = read_subject_number(s.door);
    EXPECT_EQ(v, c.number);
    EXPECT_EQ(s.door.io.line_buffer, c.kept);
    EXPECT_EQ(s.caller.bells, c.bells);
    EXPECT_FALSE(s.caller.keys_left());
  }
}

TEST(ReadSubjectNumber, WipedTypingLeavesThePromptLineClean) {
  Session s;
  s.start();
  show_subject_screen(s.door);
  // The script ends after the refused 55, so the next read throws CarrierLost and leaves the
  // screen as it stood after the wipe.
  s.caller.type("55\r");
  EXPECT_THROW(read_subject_number(s.door), CarrierLost);
  EXPECT_EQ(s.page().back(), prompt_for(54));
}

// E acts without ENTER. Outside editing it throws GoToMenu; while editing it returns no number,
// and control goes back to the code that asked.
TEST(ReadSubjectNumber, ExitGoesToTheMenuOrBackToEditing) {
  for (const char* key : {"E", "e"}) {
    Session s;
    s.start();
    s.caller.type(key);
    EXPECT_THROW(read_subject_number(s.door), GoToMenu) << key;

    Session editing;
    editing.start();
    editing.door.entry.editing = true;
    editing.caller.type(key);
    EXPECT_EQ(read_subject_number(editing.door), std::nullopt) << key;
  }
}

TEST(ReadSubjectNumber, NoSubjectsOnlyExitLeaves) {
  // No subject file gives an empty list any more; the prompt still has to
  // let the caller out if the list is ever empty.
  Session s;
  s.start();
  s.door.subject_count = 0;
  show_subject_screen(s.door);
  s.caller.type("1\r0\rE");
  EXPECT_THROW(read_subject_number(s.door), GoToMenu);
  EXPECT_EQ(s.caller.bells, 2);
}

}  // namespace
}  // namespace qlb::test
