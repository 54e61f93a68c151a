/*
 * Checks how the character set is settled: from the terminal's answer to a probe, from the text of
 * a setting, or from the locale variables. ProbeAnswer is fed input in pieces, takes the first
 * cursor report out of the stream and keeps other bytes, up to a limit, as the caller's input.
 * Column 2 in the report means UTF-8 and column 3 means CP437, which also stands when no report
 * comes.
 */
#include "text/charset.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace qlb {
namespace {

// What the terminal sends after the probe, in the pieces it arrives in.
TEST(ProbeAnswer, DecidesFromTheCursorReportAndKeepsTheRest) {
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    Charset charset;
    // What remains once the report is cut out: "ab", then a report split over two pieces, then
    // "c\r" leaves "abc\r". A report that never finishes stays in here whole.
    std::string kept;
  } cases[] = {
      {"UTF-8: one column", {"\x1b[5;2R"}, Charset::kUtf8, ""},
      {"CP437: two columns", {"\x1b[5;3R"}, Charset::kCp437, ""},
      {"no answer", {}, Charset::kCp437, ""},
      {"not a cursor report", {"\x1b[?1;2c"}, Charset::kCp437, "\x1b[?1;2c"},
      {"garbage", {"\x1b[;2R", "x[5;2R"}, Charset::kCp437, "\x1b[;2Rx[5;2R"},
      {"report in pieces", {"\x1b", "[12", ";", "2", "R"}, Charset::kUtf8, ""},
      {"keys typed around it", {"ab", "\x1b[24;2", "Rc\r"}, Charset::kUtf8, "abc\r"},
      {"an arrow key before it", {"\x1b[A\x1b[1;2R"}, Charset::kUtf8, "\x1b[A"},
      {"an ESC typed before it", {"\x1b", "\x1b[1;2R"}, Charset::kUtf8, "\x1b"},
      {"a report cut off", {"\x1b[3;2"}, Charset::kCp437, "\x1b[3;2"},
      {"only the first report counts", {"\x1b[1;3R\x1b[1;2R"}, Charset::kCp437, "\x1b[1;2R"},
  };
  for (const auto& c : cases) {
    ProbeAnswer a;
    for (const std::string& p : c.pieces) a.feed(p);
    EXPECT_EQ(a.charset(), c.charset) << c.what;
    EXPECT_EQ(a.kept(), c.kept) << c.what;
  }
}

// A caller who floods the line instead of answering: the first kMaxKept
// bytes are kept, the rest dropped, and a report behind the flood still
// counts.
TEST(ProbeAnswer, KeepsLittleOfAFlood) {
  ProbeAnswer a;
  const std::string flood(64 * 1024, 'x');
  for (int i = 0; i < 16; ++i) a.feed(flood);
  // The report is split so that its first half must be remembered even though the kept bytes are
  // already full.
  a.feed("\x1b[5;2");
  a.feed("R");
  EXPECT_EQ(a.charset(), Charset::kUtf8);
  EXPECT_EQ(a.kept(), std::string(ProbeAnswer::kMaxKept, 'x'));
  // The report's own bytes count as neither kept nor dropped, so the sum covers the flood alone.
  EXPECT_EQ(a.dropped(), 16 * flood.size() - ProbeAnswer::kMaxKept);
}

TEST(Charset, SettingsAndLocales) {
  EXPECT_EQ(parse_charset(" UTF8 "), CharsetChoice::kUtf8);
  EXPECT_EQ(parse_charset("utf-8"), CharsetChoice::kUtf8);
  EXPECT_EQ(parse_charset("CP437"), CharsetChoice::kCp437);
  EXPECT_EQ(parse_charset("Auto"), CharsetChoice::kAuto);
  EXPECT_FALSE(parse_charset("latin1"));
  EXPECT_FALSE(parse_charset(""));

  // LC_ALL outranks LC_CTYPE, which outranks LANG. The first one that is set and not empty decides
  // alone, so LC_CTYPE "C" hides a UTF-8 LANG.
  const struct {
    std::map<std::string, std::string> env;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{{"LANG", "en_US.UTF-8"}}, true},
      {{{"LANG", "de_DE.utf8"}}, true},
      {{{"LANG", "C"}}, false},
      {{{"LC_CTYPE", "C"}, {"LANG", "en_US.UTF-8"}}, false},
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_CTYPE", "C"}}, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}}, true},
  };
  for (const auto& c : cases) {
    // Reads the row's map instead of the process environment; null means unset, which differs from
    // the empty LC_ALL in the last row.
    auto getenv = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(locale_is_utf8(getenv), c.utf8) << testing::PrintToString(c.env);
  }
}

}  // namespace
}  // namespace qlb
