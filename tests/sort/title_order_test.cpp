// The order and the decision to rewrite, against the exchange sort with early
// stop that the order is defined by, and the error log record.
#include "sort/title_order.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "library/layout.hpp"
#include "sort/error_log.hpp"

namespace qlb {
namespace {

// The defining algorithm: neighbour exchanges from the end, one pass per
// position, stopping after a pass without an exchange; then blank titles are
// dropped and the rewrite is skipped when nothing was exchanged and nothing
// is blank.
TitleOrder exchange_sort(const std::vector<std::string>& titles) {
  std::vector<std::pair<std::string, int>> table;
  for (size_t i = 0; i < titles.size(); ++i) table.emplace_back(titles[i], int(i + 1));
  const int count = static_cast<int>(table.size());
  bool any_exchange = false;
  for (int p = 1; p <= count - 1; ++p) {
    bool exchanged = false;
    for (int j = count - 1; j >= p; --j) {
      const auto& a = table[j - 1].first;
      const auto& b = table[j].first;
      // Unsigned bytes, as std::string's char_traits<char>::compare does.
      if (a.compare(b) > 0) {
        std::swap(table[j - 1], table[j]);
        exchanged = any_exchange = true;
      }
    }
    if (!exchanged) break;
  }
  TitleOrder result;
  bool any_blank = false;
  for (const auto& [title, old] : table) {
    if (title == std::string(kTitleLen, ' ')) {
      any_blank = true;
    } else {
      result.kept.push_back(old);
    }
  }
  result.already_compact = !any_exchange && !any_blank;
  return result;
}

std::string joined(const std::vector<std::string>& titles) {
  std::string all;
  for (const auto& t : titles) all += t;
  return all;
}

TEST(SortTitleOrder, MatchesTheExchangeSortOnRandomLibraries) {
  // A few letters, blanks, a control byte and a byte above 127, so that
  // equal titles, blank titles and unsigned comparison all occur often.
  const std::string alphabet = std::string("aZ \t") + char(0xE9);
  std::mt19937 rng(20241216);
  for (int round = 0; round < 2000; ++round) {
    const int count = static_cast<int>(rng() % 12);
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i) {
      std::string t;
      if (rng() % 4 != 0) {
        for (int len = int(rng() % 3) + 1; len > 0; --len) t += alphabet[rng() % alphabet.size()];
      }
      titles.push_back(fit(t, kTitleLen));
    }
    // Some rounds already in order, to exercise the no-rewrite decision.
    if (round % 3 == 0) std::sort(titles.begin(), titles.end());
    const TitleOrder want = exchange_sort(titles);
    const TitleOrder got = order_by_title(joined(titles));
    ASSERT_EQ(got.kept, want.kept) << "round " << round;
    ASSERT_EQ(got.already_compact, want.already_compact) << "round " << round;
  }
}

TEST(SortTitleOrder, NewNumbersFollowTheKeptOrder) {
  // Old 3 becomes 1, old 1 becomes 2; old 2 and 4 were dropped.
  EXPECT_EQ(new_numbers({3, 1}, 4), (std::vector<int>{0, 2, 0, 1, 0}));
}

TEST(SortErrorLog, RecordHoldsTheTextInTwentyFiveBytesThenBlanksAndCrLf) {
  const std::string record = error_log_record(61, 120);
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record.substr(0, 25), "Error 61 in line 120     ");
  EXPECT_EQ(record.substr(25, 101), std::string(101, ' '));
  EXPECT_EQ(record.substr(126), "\r\n");
  // A longer text is cut at 25.
  EXPECT_EQ(error_log_record(123456, 7890123).substr(0, 26), "Error 123456 in line 7890 ");
}

}  // namespace
}  // namespace qlb
