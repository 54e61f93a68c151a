/*
 * Draws reviews on a scripted caller's screen and checks the text, the colours and the trimming of
 * blanks. A sample review is written to a temporary library and loaded back, so that its entries
 * reach show_review padded as in the file, while the header test passes a record that was never
 * stored. Visible lines are compared through the page, which drops trailing blanks; checks on
 * those blanks read the transcript instead.
 */
#include "reading/review_display.hpp"

#include "tests/reading/reading_fixture.hpp"

namespace qlb::test {
namespace {

const std::string kTitle60 = "A Title Of Exactly Sixty Characters, Which Fills Its Field!!";

// The review of the golden screen, as loaded from the file.
ReviewRecord golden_review(Session& s, const std::string& subject, const std::string& type) {
  ReviewRecord r;
  r[kCopyrightDate] = "07-04-1976";
  r[kTitle] = kTitle60 + "X";  // cut to 60 by the write
  r[kSubject] = subject;
  r[kBookType] = type;
  r[kAuthors] = "";  // 60 blanks in the file
  r[kPublisher] = "Night Press";
  r[kReviewer] = "Alice Reader";
  r[kEntryDate] = "01-16-1991";
  r[kFirstTextLine] = "It was a dark night.";
  r[kFirstTextLine + 2] = "The end.   ";
  s.put(5, r);
  return s.door.files.load_review(5);
}

std::vector<std::string> golden_page(const std::string& subject_line) {
  std::vector<std::string> lines = {
      " Record number:  5. Copyright 07-04-1976",
      "         Title: " + kTitle60,
      subject_line,
      "     Author(s):",
      "     Publisher: Night Press",
      "   Reviewed by: Alice Reader. Date: 01-16-1991",
      std::string(79, '.'),
      "  It was a dark night.",
      "",
      "  The end.",
  };
  // Seven header lines and three text lines stand above, so 11 more make 21, and the two below
  // bring the page to 23.
  lines.resize(lines.size() + 11);  // text lines 4 to 14
  lines.push_back("");              // the empty line after the text
  lines.push_back("");              // the cursor's line
  return lines;
}

// The subject is looked up by value, so " 7" and "07" both give Child Care. A blank or "0" type
// closes the line with a full stop, while "9" keeps the joining text with no name after it.
TEST(ShowReview, GoldenScreen) {
  ASSERT_EQ(kTitle60.size(), 60u);
  const struct {
    const char* subject;
    const char* type;
    std::string line;
  } cases[] = {
      {"27", "2", "       Subject: Horror and is Non-Fiction"},
      {"27", " ", "       Subject: Horror."},
      {" 7", "0", "       Subject: Child Care."},
      {"99", "1", "       Subject:  and is Fiction"},    // no such subject
      {"07", "9", "       Subject: Child Care and is"},  // no such type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Session s;
    s.start();
    ReviewRecord r = golden_review(s, c.subject, c.type);
    s.caller.door_clear_screen();
    show_review(s.door, 5, r);
    EXPECT_EQ(s.page(), golden_page(c.line));
    // Values in colour 7 from column 17, labels and joining texts in the
    // default colour, even after an empty name.
    for (const char* label : {" Record number:", "Title:", "Publisher:", "Reviewed by:"}) {
      EXPECT_EQ(s.colour_of(label), kDefaultColour) << label;
      EXPECT_EQ(s.colour_at(label, 17), 7) << label;
    }
    EXPECT_EQ(s.colour_of(". Copyright"), kDefaultColour);
    EXPECT_EQ(s.colour_of(". Date: "), kDefaultColour);
    EXPECT_EQ(s.colour_of("01-16-1991"), 7);
    EXPECT_EQ(s.colour_of("It was a dark"), 7);
    if (c.line.find(" and is") != std::string::npos) {
      EXPECT_EQ(s.colour_of(" and is"), kDefaultColour);
    }
    EXPECT_EQ(s.colour_of("Author(s):"), kDefaultColour);
    EXPECT_EQ(s.colour_of("Publisher: "), kDefaultColour);
  }
}

// show_review shortens four entries in the caller's own record, so a copy taken before the call
// shows what changed. Authors, all blanks in the file, come down to one blank and not to an empty
// string.
TEST(ShowReview, TrimsEntriesTwoFiveSixSevenInPlace) {
  Session s;
  s.start();
  ReviewRecord r = golden_review(s, "27", "2");
  const ReviewRecord loaded = r;
  show_review(s.door, 5, r);
  EXPECT_EQ(r[kTitle], kTitle60);
  EXPECT_EQ(r[kAuthors], " ");
  EXPECT_EQ(r[kPublisher], "Night Press");
  EXPECT_EQ(r[kReviewer], "Alice Reader");
  for (int k : {1, 3, 4, 8, 9, 11, 22}) EXPECT_EQ(r[k], loaded[k]) << "entry " << k;
  // A text line keeps its trailing blanks on the way out.
  bool kept = false;
  for (const WriteRecord& w : s.caller.transcript) kept |= w.text == "  " + fit("The end.", 73);
  EXPECT_TRUE(kept);
}

// Only a text that fills its field is trimmed: Dune padded to 60 loses 56 blanks, but the seven
// characters of "Typed  " stay as they are at width 60. A field of blanks keeps one, and leading
// blanks stay.
TEST(TrimToField, Cases) {
  const struct {
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {fit("Dune", 60), 60, "Dune"},
      {std::string(60, ' '), 60, " "},
      {std::string(29, ' '), 29, " "},
      {"Typed  ", 60, "Typed  "},  // shorter than the field: unchanged
      {"", 40, ""},
      {kTitle60, 60, kTitle60},
      {fit("  lead", 40), 40, "  lead"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_to_field(c.text, c.width), c.expected) << '"' << c.text << '"';
  }
}

TEST(ShowReviewHeader, TypedEntriesAsTheyAre) {
  Session s;
  s.start();
  ReviewRecord r;
  r[kCopyrightDate] = "1999";
  r[kTitle] = "Typed  ";
  r[kSubject] = "3";
  r[kBookType] = "3";
  r[kReviewer] = "Alice Reader";
  r[kEntryDate] = "12-16-2026";
  const ReviewRecord before = r;
  show_review_header(s.door, 12, r);
  EXPECT_EQ(r[kTitle], before[kTitle]);
  const auto page = s.page();
  ASSERT_GE(page.size(), 7u);
  // The number is not padded to a fixed width: 12 follows the same two blanks as 5 does on the
  // golden screen.
  EXPECT_EQ(page[0], " Record number:  12. Copyright 1999");
  EXPECT_EQ(page[2], "       Subject: Art and is Not Applicable");
  EXPECT_EQ(page[6], std::string(79, '.'));
  bool untrimmed = false;
  for (const WriteRecord& w : s.caller.transcript) untrimmed |= w.text == "Typed  ";
  EXPECT_TRUE(untrimmed);
}

}  // namespace
}  // namespace qlb::test
