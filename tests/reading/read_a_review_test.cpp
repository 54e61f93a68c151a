/*
 * Plays typed keys to read_a_review and checks what the caller was sent: the title sets of 20, the
 * review screens, the messages, colours, bells and pauses. Each case starts a Session, stores its
 * records and only then calls run, which feeds all the keys at once. When the keys run out the
 * last screen stays for the checks to look at, so the key string decides which screen a test ends
 * on.
 */
#include "reading/read_a_review.hpp"

#include <algorithm>

#include "reading/title_list.hpp"
#include "tests/reading/reading_fixture.hpp"

namespace qlb::test {
namespace {

const std::string kSetTitle = centred("( Read A Review )");
const std::string kPrompt = "      Enter number and press (ENTER). Press (N)ext set or (E)xit";

// Record numbers of the title rows on a page; each row must read exactly
// label, blank, "Title n".
std::vector<int> listed(const std::vector<std::string>& page) {
  // A row such as "  12:  Title 12" has digits = 2 and colon = 4, so the number is the two
  // characters between. A review's heading also holds ": ", but a letter comes first there and the
  // row is passed over.
  std::vector<int> out;
  for (const auto& line : page) {
    const std::size_t colon = line.find(": ");
    const std::size_t digits = line.find_first_not_of(' ');
    if (colon == std::string::npos || digits >= colon ||
        line.find_first_not_of("0123456789", digits) != colon) {
      continue;  // not a title row
    }
    const int n = std::stoi(line.substr(digits, colon - digits));
    EXPECT_EQ(line, title_label(n) + " Title " + std::to_string(n));
    out.push_back(n);
  }
  return out;
}

std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int n = first; n <= last; ++n) v.push_back(n);
  return v;
}

// Counts every screen that bears the heading. The blank-record and empty-library messages bear it
// too, so the count equals the sets drawn only where no such message appears.
int set_screens(const Session& s) { return screens_with_line(s.screens(), kSetTitle); }

// Up to three digits the label is six characters wide. A longer number widens it and keeps one
// leading blank: 1000 takes seven characters, 32767 eight.
TEST(TitleLabel, RightJustifiedInSix) {
  const struct {
    int n;
    const char* label;
  } cases[] = {{1, "   1: "},   {7, "   7: "},   {12, "  12: "},    {20, "  20: "},
               {100, " 100: "}, {999, " 999: "}, {1000, " 1000: "}, {32767, " 32767: "}};
  for (const auto& c : cases) EXPECT_EQ(title_label(c.n), c.label) << c.n;
}

// Each N draws one more set, so set_screens is one more than the number of N keys. With 21 records
// "Nn" goes 1-20, 21, 1-20: three drawings. A blank record leaves a gap and the rows after it keep
// their numbers; a set of nothing but blanks is still drawn, with heading and prompt.
TEST(ReadAReview, TitleSets) {
  const struct {
    const char* name;
    int records;
    std::vector<int> blank;
    const char* keys;
    std::vector<int> rows;  // on the last screen
    int set_screens;        // how many times a set was drawn
  } cases[] = {
      {"20 records", 20, {}, "", range(1, 20), 1},
      {"20, next shows the first set again", 20, {}, "N", range(1, 20), 2},
      {"21, next", 21, {}, "n", {21}, 2},
      {"21, next twice wraps", 21, {}, "Nn", range(1, 20), 3},
      {"40, next", 40, {}, "N", range(21, 40), 2},
      {"40, next twice wraps", 40, {}, "NN", range(1, 20), 3},
      {"gap of a blank record", 5, {3}, "", {1, 2, 4, 5}, 1},
      {"set of blank records", 25, {21, 22, 23, 24, 25}, "N", {}, 2},
      {"record 100", 100, {}, "NNNN", range(81, 100), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.start();
    for (int n = 1; n <= c.records; ++n) {
      const bool blank = std::count(c.blank.begin(), c.blank.end(), n) > 0;
      // A blank record is stored, not skipped, so the library still counts c.records records.
      s.put(n, blank ? ReviewRecord() : make_review("Title " + std::to_string(n)));
    }
    s.run(read_a_review, c.keys);
    const std::vector<std::string> page = s.page();
    EXPECT_EQ(listed(page), c.rows);
    EXPECT_EQ(page.front(), kSetTitle);
    EXPECT_EQ(page.back(), kPrompt);
    EXPECT_EQ(set_screens(s), c.set_screens);
  }
}

TEST(ReadAReview, SetScreenLayoutAndColours) {
  Session s;
  s.start();
  s.put_titles(12);
  // Leaves rows 1, 2 and 12: labels of one and two digits on a page short enough to compare whole.
  for (int n = 3; n <= 11; ++n) s.put(n, ReviewRecord());
  s.run(read_a_review, "");
  EXPECT_EQ(s.page(), (std::vector<std::string>{kSetTitle, "   1:  Title 1", "   2:  Title 2",
                                                "  12:  Title 12", "", kPrompt}));
  EXPECT_EQ(s.colour_at("  12:  Title 12", 2), kDefaultColour);  // label
  EXPECT_EQ(s.colour_of("Title 12"), 7);
  EXPECT_EQ(s.colour_of("Enter number"), 2);
  // The title goes out as stored, 60 characters.
  const auto& t = s.caller.transcript;
  // page() trims trailing blanks, so the padding to 60 shows only in the transcript.
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const WriteRecord& w) {
    return w.kind == WriteRecord::kLine && w.text == fit("Title 12", 60) && w.colour == 7;
  }));
  // The caller types in colour 7: the prompt is followed by an empty write in 7.
  EXPECT_TRUE(t.back().text.empty() && t.back().colour == 7);
}

TEST(ReadAReview, EmptyLibrary) {
  Session s;
  s.start();
  s.run(read_a_review, "x");
  const auto screens = s.screens();
  ASSERT_GE(screens.size(), 3u);
  // Screen 0 is whatever was written before the first form feed, so the message is screen 1. The x
  // ends the pause, and the main menu follows.
  EXPECT_EQ(screens[1], (std::vector<std::string>{
                            kSetTitle, "", centred("There are no Quilbury entries"), "", ""}));
  EXPECT_EQ(s.caller.bells, 1);
  EXPECT_EQ(s.caller.pauses, 1);
  EXPECT_TRUE(s.on_page(kMenuItem));
}

TEST(ReadAReview, NumbersOutsideTheLibraryAreWiped) {
  // With five records stored, 6 is the first number past the end. ENTER with nothing typed is
  // refused like the rest.
  for (const char* typed : {"0\r", "6\r", "x\r", "-1\r", "\r"}) {
    SCOPED_TRACE(typed);
    Session s;
    s.start();
    s.put_titles(5);
    s.run(read_a_review, typed);
    EXPECT_EQ(s.caller.bells, 1);
    EXPECT_EQ(set_screens(s), 1);         // no review, no redraw
    EXPECT_EQ(s.page().back(), kPrompt);  // the typing is gone from the line
    EXPECT_TRUE(s.door.io.line_buffer.empty());
  }
}

TEST(ReadAReview, FourthCharacterRefusedThenReviewShown) {
  Session s;
  s.start();
  s.put_titles(5);
  // 5, x and y fill the three places and z rings the bell. ENTER then opens record 5, so
  // characters after the digits do not spoil the number, while a lone x is refused.
  s.run(read_a_review, "5xyz\r");
  EXPECT_EQ(s.caller.bells, 1);
  EXPECT_EQ(s.page().front(), " Record number:  5. Copyright 05-01-1985");
}

TEST(ReadAReview, AnyRecordNumberOfTheLibraryCanBeChosen) {
  Session s;
  s.start();
  s.put_titles(25);
  s.run(read_a_review, "23\r");  // not on the first set
  EXPECT_EQ(s.page().front(), " Record number:  23. Copyright 05-01-1985");
}

TEST(ReadAReview, BlankRecordMessage) {
  Session s;
  s.start();
  s.put_titles(5);
  s.put(3, ReviewRecord());
  s.run(read_a_review, "3\rx");
  const auto screens = s.screens();
  ASSERT_GE(screens.size(), 3u);
  const std::string message = centred("Record 3 is a blank record");
  EXPECT_EQ(screens[2], (std::vector<std::string>{kSetTitle, "", message, "", ""}));
  EXPECT_EQ(s.caller.bells, 1);
  EXPECT_EQ(s.caller.pauses, 1);
  // Then the same set again.
  EXPECT_EQ(listed(s.page()), (std::vector<int>{1, 2, 4, 5}));
  const auto& t = s.caller.transcript;
  // The write carries the bare text and the centre flag; the indent that centred() adds is seen
  // only on the screen.
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const WriteRecord& w) {
    return w.text == "Record 3 is a blank record" && w.colour == 1 && w.centre;
  }));
}

TEST(ReadAReview, AfterAReviewEnterShowsTheSetAndExitLeaves) {
  Session s;
  s.start();
  s.put_titles(30);
  // Second set, review 22, a stray key, ENTER back to the same set.
  s.run(read_a_review, "N22\rq\r");
  EXPECT_EQ(listed(s.page()), range(21, 30));
  EXPECT_EQ(s.page().front(), kSetTitle);
  const auto screens = s.screens();
  // Exactly one: the stray q neither draws the review again nor leaves it.
  EXPECT_EQ(screens_with_line(screens, " Record number:  22. Copyright 05-01-1985"), 1);
  // Screens 1 and 2 are the two sets, so 3 is the review.
  EXPECT_TRUE(screens[3].back().find("Press (ENTER) for another review or (E)xit") !=
              std::string::npos);
}

TEST(ReadAReview, ExitToTheMainMenu) {
  // The first two leave from the title set, the other two from the prompt under review 2.
  for (const char* keys : {"E", "e", "2\re", "2\rE"}) {
    SCOPED_TRACE(keys);
    Session s;
    s.start();
    s.put_titles(3);
    s.run(read_a_review, keys);
    EXPECT_TRUE(s.on_page(kMenuItem));
  }
}

TEST(ReadAReview, WrapReadsTheRecordCountAgain) {
  Session s;
  s.start();
  s.put_titles(20);
  s.append_elsewhere(make_review("Title 21"));  // another node adds record 21
  // The first N wraps to 1-20 and picks up the new count of 21, so the second finds a set with
  // record 21 in it. With the count still at 20 the second N would show 1-20 again.
  s.run(read_a_review, "NN");
  EXPECT_EQ(listed(s.page()), std::vector<int>{21});
}

// A title with control bytes is no review the door wrote: the record reads
// as blank and is not listed. In a text line they are shown as placeholders.
TEST(ReadAReview, ControlBytesInAStoredTitleOrTextNeverReachTheCaller) {
  Session s;
  s.start();
  s.put(1, make_review("Bad\x1b[2J\aTitle"));
  ReviewRecord r = make_review("Good Title");
  r[kFirstTextLine] = "line\x1b[31m red";
  s.put(2, r);
  s.run(read_a_review, "2\r");
  EXPECT_EQ(s.screens()[1].at(1), "   2:  Good Title");
  EXPECT_EQ(s.page().at(1), "         Title: Good Title");
  // The escape byte alone becomes one ?, and the characters after it stay, so the line keeps its
  // length.
  EXPECT_EQ(s.page().at(7), "  line?[31m red");
  // Looks through everything sent in the session, not just the last page.
  EXPECT_EQ(s.caller.all_text.find_first_of("\x1b\a"), std::string::npos);
}

}  // namespace
}  // namespace qlb::test
