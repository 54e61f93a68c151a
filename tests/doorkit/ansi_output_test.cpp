#include "doorkit/ansi_output.hpp"

#include <gtest/gtest.h>

#include "door/door_service.hpp"

namespace qlb {
namespace {

using W = AnsiOutput::Write;

TEST(AnsiOutput, ColourTable) {
  const std::pair<int, const char*> table[] = {
      {1, "\x1b[0;1;34m"}, {2, "\x1b[0;1;32m"}, {3, "\x1b[0;1;36m"}, {4, "\x1b[0;1;31m"},
      {5, "\x1b[0;1;35m"}, {6, "\x1b[0;1;33m"}, {7, "\x1b[0;1;37m"}, {kDefaultColour, "\x1b[0m"},
      {8, "\x1b[0m"},      {-1, "\x1b[0m"},
  };
  for (auto [colour, sgr] : table) EXPECT_EQ(sgr_for_colour(colour), sgr) << colour;
}

// GCC 12 at -O3 takes the strings in this table's rows for uninitialized on
// the path that destroys the table after an exception (a false positive of
// -Wmaybe-uninitialized with arrays of aggregates holding strings).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(AnsiOutput, RendersWrites) {
  // Each row runs on a fresh encoder after a first write in the default
  // colour, so the terminal is known to show normal attributes.
  const struct {
    const char* what;
    W write;
    std::string bytes;
  } cases[] = {
      {"default colour sends no SGR again", {"hi", 0, true, false, false, true}, "hi\r\n"},
      {"colour", {"hi", 2, true, false, false, false}, "\x1b[0;1;32mhi"},
      {"colour off: plain", {"hi", 2, false, false, false, true}, "hi\r\n"},
      {"empty text changes no colour", {"", 5, true, false, false, true}, "\r\n"},
      {"bell alone", {"", 5, true, false, true, false}, "\a"},
      {"bell then text", {"x", 0, true, false, true, false}, "\ax"},
      {"centred", {"abcd", 0, true, true, false, false}, std::string(38, ' ') + "abcd"},
      {"centred odd length", {"abc", 0, true, true, false, false}, std::string(38, ' ') + "abc"},
      {"centred 80 long",
       {std::string(80, 'x'), 0, true, true, false, false},
       std::string(80, 'x')},
      {"centred too long",
       {std::string(90, 'x'), 0, true, true, false, false},
       std::string(90, 'x')},
      {"CP437 passes through", {"\xb0\xdb", 0, true, false, false, false}, "\xb0\xdb"},
  };
  for (const auto& c : cases) {
    AnsiOutput out;
    out.render({"-", 0, true, false, false, false});
    EXPECT_EQ(out.render(c.write), c.bytes) << c.what;
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(AnsiOutput, SendsSgrOnlyWhenTheColourChanges) {
  AnsiOutput out;
  EXPECT_EQ(out.render({"a", 0, true}), "\x1b[0ma") << "first write fixes the terminal state";
  EXPECT_EQ(out.render({"b", 3, true}), "\x1b[0;1;36mb");
  EXPECT_EQ(out.render({"c", 3, true}), "c");
  EXPECT_EQ(out.render({"", 7, true}), "");
  EXPECT_EQ(out.render({"d", 0, true}), "\x1b[0md");
  EXPECT_EQ(out.render({"e\x1b[;0;m", 0, true}), "e\x1b[;0;m");
  EXPECT_EQ(out.render({"f", 0, true}), "\x1b[0mf")
      << "after the program's own ESC the state is unknown";
}

TEST(AnsiOutput, ColourSwitchedOffResetsOnceThenPlain) {
  AnsiOutput out;
  out.render({"a", 4, true});
  EXPECT_EQ(out.render({"b", 4, false}), "\x1b[0mb");
  EXPECT_EQ(out.render({"c", 4, false}), "c");

  AnsiOutput plain;  // a caller without colour from the start never sees ESC
  EXPECT_EQ(plain.render({"a", 2, false, true, true, true}), "\a" + std::string(39, ' ') + "a\r\n");
}

TEST(AnsiOutput, ClearScreen) {
  EXPECT_EQ(AnsiOutput::clear_screen(true), "\x1b[2J\x1b[H");
  EXPECT_EQ(AnsiOutput::clear_screen(false), "\f");
}

}  // namespace
}  // namespace qlb
