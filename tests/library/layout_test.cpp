/*
 * Pins the byte layouts that reviews, index entries, titles and bulletin lines have on disk.
 * Values go through the encoders and are compared with literal bytes, then in several tests read
 * back by the decoders, so a shifted offset or changed width shows on either side. The remaining
 * tables cover the text helpers that these layouts rely on for padding, trimming and reading
 * numbers.
 */
#include "library/layout.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace qlb {
namespace {

std::string blanks(int n) { return std::string(n, ' '); }

ReviewRecord make_review(const std::string& copyright, const std::string& title,
                         const std::string& subject, const std::string& type,
                         const std::string& date) {
  ReviewRecord r;
  r[kCopyrightDate] = copyright;
  r[kTitle] = title;
  r[kSubject] = subject;
  r[kBookType] = type;
  r[kAuthors] = "Frank Herbert";
  r[kPublisher] = "Chilton";
  r[kReviewer] = "Ann Example";
  r[kEntryDate] = date;
  r[kFirstTextLine] = "A desert planet.";
  r[kFirstTextLine + 1] = "Spice.";
  return r;
}

TEST(ReviewBytes, GoldenRecord) {
  const ReviewRecord r = make_review("08-01-1965", "Dune", "7", "1", "12-31-1999");
  // Field widths are 10, 60, 2, 1, 60, 40, 29 and 10, which add up to 212; fourteen text lines of
  // 73 bytes follow, and 212 + 1022 = 1234. The reviewer therefore starts at 10 + 60 + 2 + 1 + 60
  // + 40 = 173.
  const std::string expected =
      "08-01-1965" + ("Dune" + blanks(56)) + "7 " + "1" + ("Frank Herbert" + blanks(47)) +
      ("Chilton" + blanks(33)) + ("Ann Example" + blanks(18)) + "12-31-1999" +
      ("A desert planet." + blanks(57)) + ("Spice." + blanks(67)) + blanks(12 * 73);
  const std::string bytes = review_bytes(r);
  ASSERT_EQ(bytes.size(), 1234u);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.substr(173, 29), "Ann Example" + blanks(18));
  EXPECT_EQ(bytes.substr(212 + 73, 6), "Spice.");

  // Loaded back, every entry is at full width with its trailing blanks.
  const ReviewRecord back = review_from_bytes(bytes);
  // Entries are numbered from 1, and kEntries is the last valid index, not one past it.
  for (int k = 1; k <= kEntries; ++k) {
    EXPECT_EQ(back[k].size(), static_cast<size_t>(kEntryWidth[k])) << "entry " << k;
    EXPECT_EQ(trim_right(back[k]), r[k]) << "entry " << k;
  }
}

TEST(ReviewBytes, LongValuesAreCutAndShortInputIsBlankPadded) {
  ReviewRecord r;
  r[kTitle] = std::string(60, 'T') + "overflow";
  r[kReviewer] = std::string(40, 'R');
  r[kEntries] = std::string(80, 'L');
  const std::string bytes = review_bytes(r);
  ASSERT_EQ(bytes.size(), 1234u);
  EXPECT_EQ(bytes.substr(10, 60), std::string(60, 'T'));
  // Bytes 70 to 72 are the subject and book type. Left unset here, they would show any part of
  // "overflow" that spilled out of the title.
  EXPECT_EQ(bytes.substr(70, 3), blanks(3));
  EXPECT_EQ(bytes.substr(173, 29), std::string(29, 'R'));
  EXPECT_EQ(bytes.substr(1234 - 73), std::string(73, 'L'));

  const ReviewRecord partial = review_from_bytes("abc");
  EXPECT_EQ(partial[kCopyrightDate], "abc" + blanks(7));
  EXPECT_EQ(partial[kTitle], blanks(60));
  EXPECT_EQ(review_bytes(partial), "abc" + blanks(1231));
}

TEST(ReviewBytes, EmptyReviewIsTheBlankRecord) {
  EXPECT_EQ(review_bytes(ReviewRecord()), blanks(1234));
  EXPECT_EQ(index_bytes(index_from_review(ReviewRecord())), blanks(11));
  EXPECT_EQ(title_bytes(ReviewRecord()), blanks(60));
}

TEST(ReviewBytes, ControlBytesAreKeptAsStored) {
  ReviewRecord r;
  // The explicit length of 7 counts the escape and bell bytes as one each. The layout stores them
  // unchanged, so whoever displays a title has to deal with them.
  r[kTitle] = std::string("a\x1b[2Jb\x07", 7);
  const std::string bytes = review_bytes(r);
  EXPECT_EQ(bytes.substr(10, 7), std::string("a\x1b[2Jb\x07", 7));
  EXPECT_EQ(review_from_bytes(bytes)[kTitle].substr(0, 7), r[kTitle]);
}

// An index entry is subject (2), type (1) and date (8). The date is taken by position, characters
// 1-2, 4-5 and 7-10, without looking for the dashes: "1-2-3" gives "1-", "-3" and nothing, padded
// to "1--3    ".
TEST(IndexBytes, FromReviewTable) {
  static const struct {
    const char* subject;
    const char* type;
    const char* date;
    const char* expected;
  } cases[] = {
      {"7", "1", "12-31-1999", "7 112311999"},   // one digit keeps its blank
      {"07", "2", "01-02-2026", "07201022026"},  // typed as two digits
      {" 7", "3", "06-15-1990", " 7306151990"},
      {"", "", "", "           "},           // empty review: all blanks
      {"123", "12", "12-3", "121123     "},  // cut to width; date pieces as far as they reach
      {"5", "1", "1-2-3", "5 11--3    "},
  };
  for (const auto& c : cases) {
    ReviewRecord r;
    r[kSubject] = c.subject;
    r[kBookType] = c.type;
    r[kEntryDate] = c.date;
    const std::string bytes = index_bytes(index_from_review(r));
    EXPECT_EQ(bytes, c.expected) << c.subject << "|" << c.type << "|" << c.date;
    const IndexRecord back = index_from_bytes(bytes);
    // Joining the three fields must give back all 11 bytes, so none is lost or read twice.
    EXPECT_EQ(back.subject + back.book_type + back.index_date, bytes);
  }
  // Both subject spellings read as 7.
  EXPECT_EQ(number_value(index_from_bytes("7 112311999").subject), 7);
  EXPECT_EQ(number_value(index_from_bytes("07201022026").subject), 7);
  EXPECT_EQ(index_from_bytes("ab").subject, "ab");
  EXPECT_EQ(index_from_bytes("ab").index_date, blanks(8));
}

TEST(TitleBytes, SixtyCharactersWithoutBlank) {
  ReviewRecord r;
  r[kTitle] = std::string(60, 'x');
  EXPECT_EQ(title_bytes(r), std::string(60, 'x'));
  r[kTitle] = "Dune";
  EXPECT_EQ(title_bytes(r), "Dune" + blanks(56));
}

TEST(NumberValue, Table) {
  // Leading blanks are skipped, then an optional sign and digits are read up to the first other
  // character; no digits give 0. Results are held within -INT_MAX and INT_MAX, so the negative
  // limit is not INT_MIN. The "\x01" "5" literal is split because "\x015" would be a single
  // character.
  static const struct {
    const char* text;
    long value;
  } cases[] = {
      {"7 ", 7},
      {" 7", 7},
      {"07", 7},
      {"", 0},
      {"  ", 0},
      {"abc", 0},
      {"12abc", 12},
      {"-3", -3},
      {"+4", 4},
      {"   12", 12},
      {"1 2", 1},
      {"12.9", 12},
      {"\x01"
       "5",
       0},
      {"-", 0},
      {"    0", 0},
      {"32767", 32767},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"21474836470", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-99999999999", -INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(number_value(c.text), c.value) << "'" << c.text << "'";
}

TEST(TextHelpers, FitBlankTrim) {
  EXPECT_EQ(fit("abc", 5), "abc  ");
  EXPECT_EQ(fit("abcdef", 3), "abc");
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("   "));
  EXPECT_FALSE(is_blank("  .  "));
  // Only the space counts as blank, so a record of zero bytes needs its own handling by callers.
  EXPECT_FALSE(is_blank(std::string(1, '\0')));
  EXPECT_EQ(trim_right("ab  "), "ab");
  EXPECT_EQ(trim_right("   "), "");
  // Trimming stops at the tab for the same reason, and leading blanks stay.
  EXPECT_EQ(trim_right(" a\t "), " a\t");
}

TEST(BulletinEntry, Fields) {
  EXPECT_EQ(free_bulletin_slot(), std::string(72, '.') + "    0");
  // The title is filled with dots to 62 characters and the 10-character date follows, 72 in all.
  // With the 5-character number field an entry is 77 bytes.
  EXPECT_EQ(bulletin_line_text("Ten chars!", "03-04-2026"),
            "Ten chars!" + std::string(52, '.') + "03-04-2026");
  EXPECT_EQ(bulletin_line_text(std::string(60, 'T'), "03-04-2026"),
            std::string(60, 'T') + ".." + "03-04-2026");
  EXPECT_EQ(bulletin_line_text("", "03-04-2026"), std::string(62, '.') + "03-04-2026");
  static const struct {
    long number;
    const char* field;
  } numbers[] = {{0, "    0"}, {12, "   12"}, {9999, " 9999"}, {10000, "10000"}, {32767, "32767"}};
  for (const auto& c : numbers) {
    // Numbers are right-aligned in five characters, which 10000 already fills.
    EXPECT_EQ(bulletin_number_field(c.number), c.field) << c.number;
    EXPECT_EQ(number_value(c.field), c.number);
  }
}

}  // namespace
}  // namespace qlb
