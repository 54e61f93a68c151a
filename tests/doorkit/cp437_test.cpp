/*
 * Checks the CP437 conversions against fixed byte and character pairs, and the filter that keeps
 * UTF-8 C1 controls off a CP437 terminal. The byte table is tested in both directions, then the
 * UTF-8 output is fed back through KeyDecoder, so what goes out and what is typed in have to
 * agree. The filter rewrites strings in place and takes a flag by reference, which the caller must
 * keep from one write to the next.
 */
#include "text/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "doorkit/key_decoder.hpp"

namespace qlb {
namespace {

TEST(Cp437, EveryByteHasItsOwnCharacterBothWays) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp437_to_unicode(static_cast<unsigned char>(b));
    // A set refuses a second insert of the same character, so two bytes sharing one character fail
    // here even where the reverse lookup happens to answer.
    EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " repeats U+" << std::hex << c;
    EXPECT_EQ(unicode_to_cp437(c), static_cast<unsigned char>(b)) << "byte " << b;
  }
}

TEST(Cp437, KnownCharacters) {
  const struct {
    unsigned char byte;
    char32_t c;
  } cases[] = {
      {0x01, 0x263A}, {0x1F, 0x25BC}, {'A', 'A'},     {0x7F, 0x2302}, {0x80, 0x00C7},
      {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xA9, 0x2310}, {0xB3, 0x2502}, {0xC4, 0x2500},
      {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xF9, 0x2219}, {0xFF, 0x00A0},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(c.byte), c.c) << int(c.byte);
  // U+03B2, the Greek beta, must not fall back to its lookalike: byte E1 belongs to U+00DF.
  for (char32_t missing : {0x20AC, 0x0100, 0x03B2, 0xFFFD, 0x1F600})
    EXPECT_FALSE(unicode_to_cp437(missing)) << std::hex << missing;
}

TEST(Cp437, Utf8OutputHasOnlyTheHighBytesChanged) {
  EXPECT_EQ(cp437_to_utf8("Caf\x82 \x1b[0m\x07\r\n"), "Caf\xC3\xA9 \x1b[0m\x07\r\n");
  EXPECT_EQ(cp437_to_utf8("\xC4\xFE"), "\xE2\x94\x80\xE2\x96\xA0");
  // Each of bytes 128..254 written out for a UTF-8 terminal and typed back
  // on one is the same byte.
  std::string all;
  for (int b = 128; b < 255; ++b) all += static_cast<char>(b);
  KeyDecoder d;
  d.set_utf8(true);
  d.feed(cp437_to_utf8(all));
  std::string back;
  while (d.has_key()) back += d.next_key().as_field();
  EXPECT_EQ(back, all);
}

// For a CP437 terminal that may read UTF-8: the C1 control C2 80..9F is
// broken, also across writes, and nothing else changes.
TEST(Cp437, BreaksC1ControlsForATerminalThatMayReadUtf8) {
  const struct {
    std::vector<std::string> writes;
    std::string out;
  } cases[] = {
      {{"A\xC2\x9B"
        "2J"},
       "A\xC2?2J"},
      {{"\xC2\x80\xC2\x9F\xC2\xA0\xC2\xC2\x9D"}, "\xC2?\xC2?\xC2\xA0\xC2\xC2?"},
      {{"title \xC2",
        "\x9B"
        "31m"},
       "title \xC2?31m"},
      {{"\xC2", "x", "\x9B"}, "\xC2x\x9B"},
      {{"\x9B\x82\xC4"}, "\x9B\x82\xC4"},
  };
  for (const auto& c : cases) {
    // Starts false for each case but lives across its writes: after "title \xC2" it makes the next
    // write's leading 9B a '?', while an "x" in between clears it and 9B stays.
    bool after_c2 = false;
    std::string out;
    for (std::string w : c.writes) {
      break_c1_pairs(w, after_c2);
      out += w;
    }
    EXPECT_EQ(out, c.out) << c.writes.front();
  }
}

}  // namespace
}  // namespace qlb
