/*
 * Runs typed dates through check_date and stored eight-character dates through later_than, from
 * tables that pair each input with its expected answer. An accepted date is also compared part by
 * part, so one that is let in but split wrongly still fails.
 */
#include "reading/date_check.hpp"

#include <gtest/gtest.h>

namespace qlb {
namespace {

TEST(CheckDate, Table) {
  const struct {
    const char* typed;
    bool valid;
    int month = 0, day = 0, year = 0;
  } cases[] = {
      {"02-29-1991", true, 2, 29, 1991},  // February has 29 days every year
      {"01-01-1980", true, 1, 1, 1980},
      {"12-31-2138", true, 12, 31, 2138},
      {"01-15-1991", true, 1, 15, 1991},  // the same day three ways
      {"01151991", true, 1, 15, 1991},
      {"01/15/1991", true, 1, 15, 1991},
      {"1-1-1990", true, 1, 1, 1990},  // 8 characters: "1-", "1-", "1990"
      {" 1 15 1991", true, 1, 15, 1991},
      {"02-30-1991", false},
      {"04-31-1991", false},
      {"13-01-1991", false},
      {"00-10-1991", false},
      {"99-99-1991", false},  // month checked before its length is looked up
      {"01-00-1991", false},
      {"01-01-1979", false},
      {"01-01-2139", false},
      {"1-15-1991", false},  // 9 characters
      {"0115199", false},
      {"01-15-19911", false},
      {"abcdefgh", false},
      {"-1-01-1990", false},
  };
  for (const auto& c : cases) {
    const std::optional<SearchDate> d = check_date(c.typed);
    ASSERT_EQ(d.has_value(), c.valid) << c.typed;
    // A refused date has no parts to compare; its row leaves month, day and year at 0.
    if (!d) continue;
    EXPECT_EQ(d->month, c.month) << c.typed;
    EXPECT_EQ(d->day, c.day) << c.typed;
    EXPECT_EQ(d->year, c.year) << c.typed;
  }
}

// The year outweighs the month and the month the day: 01141992 is later than 01-15-1991 although
// its day is smaller, 12311990 is not although its month is larger. An all-blank index date counts
// as not later.
TEST(LaterThan, StrictlyLater) {
  const SearchDate since{1, 15, 1991};
  const struct {
    const char* index_date;
    bool later;
  } cases[] = {
      {"01151991", false}, {"01161991", true}, {"12311990", false}, {"01141992", true},
      {"02011991", true},  {"12311991", true}, {"01011991", false}, {"        ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(later_than(index_day(c.index_date), since), c.later) << c.index_date;
  }
}

}  // namespace
}  // namespace qlb
