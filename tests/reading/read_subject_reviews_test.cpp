/*
 * Drives the subject search from the subject list through type and date to the matching reviews,
 * and checks which records are shown and how each prompt and message looks. Keys go in the order
 * of the prompts: subject and ENTER, one key for the type, the date and ENTER, then one ENTER for
 * each review. After the last review or a message the subject list returns, which lets one key
 * string hold several searches. Most tests share the small library of put_library.
 */
#include "reading/read_subject_reviews.hpp"

#include <algorithm>

#include "reading/subject_search.hpp"
#include "tests/reading/reading_fixture.hpp"

namespace qlb::test {
namespace {

const std::string kSearchTitle = centred("( Read Subject Reviews )");
const std::string kSubjectPrompt =
    "  Enter number of book's subject (1 to 54) and press (ENTER) or (E)xit";
const std::string kDateHint = "  (-- -- ----) or (--------), separated by anything or nothing.";

// Record numbers of the review screens, in the order shown.
std::vector<int> reviews_shown(const Session& s) {
  // A review drawn twice is listed twice, so repeats show up as well as the order. stoi stops at
  // the full stop that follows the number.
  std::vector<int> out;
  const std::string head = " Record number:  ";
  for (const auto& screen : s.screens()) {
    if (screen.size() > 1 && screen[0].rfind(head, 0) == 0) {
      out.push_back(std::stoi(screen[0].substr(head.size())));
    }
  }
  return out;
}

// A small library for subject 7 (Child Care) in every stored form.
void put_library(Session& s) {
  s.put(1, make_review("One", "7", "1", "01-15-1991"));
  s.put(2, make_review("Two", "07", "2", "01-16-1991"));
  s.put(3, ReviewRecord());
  s.put(4, make_review("Four", " 7", "3", "12-31-1990"));
  s.put(5, make_review("Five", "7", "1", "02-01-1991"));
  // Six and Seven are dated later than any day searched for here, so only the subject keeps them
  // out. 17 would slip in if its last digit alone were compared.
  s.put(6, make_review("Six", "8", "1", "06-01-1995"));
  s.put(7, make_review("Seven", "17", "1", "06-01-1995"));
}

// For type 4 since 01-15-1991, One is on the day itself and Four is before it, which leaves
// records 2 and 5. A blank date drops the limit and brings both back.
TEST(ReadSubjectReviews, MatchesByTypeAndDate) {
  const struct {
    const char* type;
    const char* date;
    std::vector<int> shown;
  } cases[] = {
      {"4", "", {1, 2, 4, 5}},
      {"1", "", {1, 5}},
      {"2", "", {2}},
      {"3", "", {4}},
      // The entered day itself is not found, the next day is.
      {"4", "01-15-1991", {2, 5}},
      {"4", "01151991", {2, 5}},
      {"4", "01/15/1991", {2, 5}},
      {"1", "01-16-1991", {5}},
      {"4", "12-30-1990", {1, 2, 4, 5}},
      {"4", "02-01-1991", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.date);
    Session s;
    s.start();
    put_library(s);
    std::string keys = std::string("7\r") + c.type + c.date + "\r";
    // Each review needs an ENTER to move on. When nothing is found there is one pause instead, and
    // x ends it.
    keys += c.shown.empty() ? "x" : std::string(c.shown.size(), '\r');
    s.run(read_subject_reviews, keys);
    EXPECT_EQ(reviews_shown(s), c.shown);
    // After the last review, or after nothing found, the subject list again.
    EXPECT_EQ(s.page().front(), kSearchTitle);
    EXPECT_EQ(s.page().back(), kSubjectPrompt);
  }
}

TEST(ReadSubjectReviews, TypeAndDatePrompts) {
  Session s;
  s.start();
  put_library(s);
  // The 4 acts as soon as it is pressed, without ENTER, so the session ends waiting at the date
  // prompt.
  s.run(read_subject_reviews, "7\r50x4");  // 5, 0 and x are ignored
  EXPECT_EQ(s.caller.bells, 0);
  const auto screens = s.screens();
  ASSERT_GE(screens.size(), 4u);
  // The type screen is the last but one; the date screen comes after it.
  EXPECT_EQ(screens[screens.size() - 2],
            (std::vector<std::string>{
                kSearchTitle, "",
                "   Subject is (1)=Fiction  (2)=Non-Fiction  (3)=Not Applicable  (4)=All", "",
                "   Press Choice (1 to 4) or (E)xit", "", ""}));
  EXPECT_EQ(
      s.page(),
      (std::vector<std::string>{
          kSearchTitle, "", "   Enter date to search from. Program searches for all dates from",
          "   the date you enter up to and including today 12-16-2026",
          "   Any entries found are then displayed on the screen one at a time", "",
          "   Type in the date, leave blank for all, and press (ENTER), or press (E)xit", "",
          "   MM DD YYYY      MMDDYYYY  (MM=Month, DD=Day, YYYY=Year)", kDateHint, ""}));
  EXPECT_EQ(s.colour_of("   Enter date"), 2);
  EXPECT_EQ(s.colour_of("   the date you enter"), 2);
  EXPECT_EQ(s.colour_of("12-16-2026"), 2);
  EXPECT_EQ(s.colour_of("   Any entries"), 2);
  EXPECT_EQ(s.colour_of("   Type in"), kDefaultColour);
  EXPECT_EQ(s.colour_of("   MM DD"), kDefaultColour);
  // The hint in pieces: brackets in 7, the rest in the default colour.
  const int expected[] = {7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0,
                          0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0};
  // Covers the first 29 columns, up to the comma after the second pair of brackets. Colour 7 is
  // expected at 0 to 2, 13, 18 and 27, so the two leading blanks share the colour of the first
  // bracket.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(s.colour_at(kDateHint, i), expected[i]) << "column " << i;
  }
  // The caller types in colour 7.
  EXPECT_EQ(s.caller.transcript.back().text, "   ");
  EXPECT_EQ(s.caller.transcript.back().colour, 7);
}

TEST(ReadSubjectReviews, InvalidDateIsNamedAndAskedAgainOnTheSameScreen) {
  Session s;
  s.start();
  put_library(s);
  s.run(read_subject_reviews,
        "7\r4"
        "02-30-1991\r"
        "1-15-1991\r");
  const auto page = s.page();
  ASSERT_GE(page.size(), 6u);
  EXPECT_EQ(page[0], kSearchTitle);
  // Only the latest refused date is named. 1-15-1991 fails for its nine characters, although the
  // day exists.
  EXPECT_EQ(page[2], "  Invalid date was 1-15-1991");
  EXPECT_EQ(page[4], "   Enter date to search from. Program searches for all dates from");
  EXPECT_EQ(page.back(), "");  // waiting for the date again
  // A single hint line shows that the prompt text is not repeated below the old one.
  EXPECT_EQ(std::count(page.begin(), page.end(), kDateHint), 1);
  EXPECT_EQ(s.colour_of("  Invalid date was"), 1);
  EXPECT_EQ(s.colour_of("1-15-1991"), 7);
  EXPECT_EQ(s.caller.bells, 2);
  // The bell sounds with the empty line under the message.
  const auto& t = s.caller.transcript;
  EXPECT_EQ(std::count_if(t.begin(), t.end(),
                          [](const WriteRecord& w) {
                            return w.bell && w.kind == WriteRecord::kLine && w.text.empty();
                          }),
            2);
}

TEST(ReadSubjectReviews, ValidDateAfterAnInvalidOneSearches) {
  Session s;
  s.start();
  put_library(s);
  // The two ENTERs at the end move past the two reviews found.
  s.run(read_subject_reviews,
        "7\r4"
        "13-01-1991\r"
        "01-15-1991\r"
        "\r\r");
  EXPECT_EQ(reviews_shown(s), (std::vector<int>{2, 5}));
}

TEST(ReadSubjectReviews, OverlongDateRefused) {
  Session s;
  s.start();
  put_library(s);
  // Ten characters fit; the final 2 rings the bell and is dropped. ENTER then searches from
  // 01-15-1991, which finds records 2 and 5.
  s.run(read_subject_reviews,
        "7\r4"
        "01-15-19912\r\r\r");
  EXPECT_EQ(s.caller.bells, 1);
  EXPECT_EQ(reviews_shown(s), (std::vector<int>{2, 5}));
}

TEST(ReadSubjectReviews, ExitFromEveryPrompt) {
  // In order these leave from the subject list, the type prompt (both cases of the letter), the
  // date prompt, the first review and the second.
  for (const char* keys : {"E", "7\rE", "7\re", "7\r4E", "7\r4\re", "7\r4\r\rE"}) {
    SCOPED_TRACE(keys);
    Session s;
    s.start();
    put_library(s);
    s.run(read_subject_reviews, keys);
    EXPECT_TRUE(s.on_page(kMenuItem));
  }
}

TEST(ReadSubjectReviews, EmptyLibrary) {
  Session s;
  s.start();
  // No subject is asked for: the message comes first, and x ends its pause.
  s.run(read_subject_reviews, "x");
  const auto screens = s.screens();
  ASSERT_GE(screens.size(), 3u);
  EXPECT_EQ(screens[1], (std::vector<std::string>{
                            kSearchTitle, "", centred("There are no Quilbury entries"), "", ""}));
  EXPECT_EQ(s.caller.pauses, 1);
  EXPECT_TRUE(s.on_page(kMenuItem));
}

// The date picks the wording. Without one, a type other than 4 is named after "that are"; with
// one, the type is left out even when 2 was chosen. The date is repeated as typed, so 01151991
// gets no dashes.
TEST(ReadSubjectReviews, NothingFoundLines) {
  const struct {
    const char* keys;
    std::vector<std::pair<std::string, int>> pieces;
  } cases[] = {
      {"27\r4\r", {{"There are no reviews for ", 0}, {"Horror", 7}}},
      {"27\r1\r",
       {{"There are no reviews for ", 0}, {"Horror", 7}, {" that are ", 0}, {"Fiction", 7}}},
      {"27\r2"
       "01-15-1991\r",
       {{"There have been no new ", 0}, {"Horror", 7}, {" reviews since ", 0}, {"01-15-1991", 7}}},
      {"27\r4"
       "01151991\r",
       {{"There have been no new ", 0}, {"Horror", 7}, {" reviews since ", 0}, {"01151991", 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s;
    s.start();
    put_library(s);
    s.run(read_subject_reviews, c.keys);  // hangs up in the pause
    std::string line;
    for (const auto& p : c.pieces) line += p.first;
    // "There are no reviews for Horror" has 31 characters, which leaves 49 columns and an indent
    // of 24.
    const std::string indent((80 - line.size()) / 2, ' ');  // halves rounded down
    EXPECT_EQ(s.page(), (std::vector<std::string>{kSearchTitle, "", "", indent + line, "", ""}));
    std::size_t column = indent.size();
    for (const auto& p : c.pieces) {
      // Tests the first character of each piece. In the first case the pieces start at columns 24
      // and 49.
      EXPECT_EQ(s.colour_at(line, column), p.second) << p.first;
      column += p.first.size();
    }
    EXPECT_EQ(s.caller.pauses, 1);
  }
}

TEST(ReadSubjectReviews, StopsAfterThe99thMatch) {
  Session s;
  s.start();
  for (int n = 1; n <= 150; ++n) s.put(n, make_review("T" + std::to_string(n), "7", "1"));
  // The x stands before the 99 ENTERs because the limit message and its pause come ahead of the
  // first review.
  s.run(read_subject_reviews,
        "7\r4\r"
        "x" +
            std::string(99, '\r'));
  std::vector<int> expected;
  for (int n = 1; n <= 99; ++n) expected.push_back(n);
  EXPECT_EQ(reviews_shown(s), expected);
  EXPECT_EQ(s.page().back(), kSubjectPrompt);
  const std::string limit =
      "Quilbury has reached it's  100 record limit for subjects, please notify Sysop";
  const auto& t = s.caller.transcript;
  const auto it =
      std::find_if(t.begin(), t.end(), [&](const WriteRecord& w) { return w.text == limit; });
  // Has to stop the test here, since it is dereferenced next.
  ASSERT_NE(it, t.end());
  EXPECT_EQ(it->kind, WriteRecord::kPrompt);
  EXPECT_EQ(it->colour, 6);
  EXPECT_TRUE(it->centre);
  EXPECT_EQ(s.caller.pauses, 1);
}

TEST(ReadSubjectReviews, FewerThan99MatchesNoLimitMessage) {
  Session s;
  s.start();
  for (int n = 1; n <= 98; ++n) s.put(n, make_review("T" + std::to_string(n), "7", "1"));
  // 98 is the highest count below the limit. There is no pause to end, so the keys hold no x.
  s.run(read_subject_reviews, "7\r4\r" + std::string(98, '\r'));
  EXPECT_EQ(reviews_shown(s).size(), 98u);
  EXPECT_EQ(s.caller.pauses, 0);
  EXPECT_EQ(s.caller.all_text.find("record limit"), std::string::npos);
}

TEST(ReadSubjectReviews, NewSearchReadsTheRecordCountAgain) {
  Session s;
  s.start();
  s.put(1, make_review("One", "7", "1"));
  s.append_elsewhere(make_review("Two", "7", "1"));  // another node adds record 2
  // The first search still knows one record and needs one ENTER to get back to the subject list.
  // The second finds both records and needs two.
  s.run(read_subject_reviews,
        "7\r4\r\r"
        "7\r4\r\r\r");
  EXPECT_EQ(reviews_shown(s), (std::vector<int>{1, 1, 2}));
}

TEST(IndexMatches, BlankRecordNeverMatches) {
  SearchState s;
  s.subject = 7;
  s.type = kAllTypes;
  // The eleven bytes are two of subject, one of type and eight of date: subject 7, type 1,
  // 01161991. No date is set in the state, and the entry matches.
  EXPECT_TRUE(index_matches(index_from_bytes("7 101161991"), s));
  EXPECT_FALSE(index_matches(index_from_bytes(std::string(11, ' ')), s));
}

}  // namespace
}  // namespace qlb::test
