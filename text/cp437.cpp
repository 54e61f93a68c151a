/*
 * Converts between CP437 bytes and Unicode through fixed tables and writes characters as UTF-8.
 * The reverse lookup sorts a table built from cp437_to_unicode, so the two directions cannot
 * disagree. cp437_to_utf8 prepares output for a UTF-8 terminal, while break_c1_pairs changes raw
 * CP437 output in place and leaves its one bit of state with its caller.
 */
#include "text/cp437.hpp"

#include <algorithm>
#include <array>

#include "platform/key_path.hpp"

namespace qlb {

namespace {
// The characters of bytes 0..31; 32..126 are ASCII, 127 is U+2302.
constexpr char16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t kHouse = 0x2302;
// The characters of bytes 128..255.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
}  // namespace

// Bytes below 32 give their glyphs, not control codes: 13 becomes U+266A, not a carriage return.
// Byte 0x82 reads kHigh[2], which is U+00E9.
char32_t cp437_to_unicode(unsigned char byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  if (byte == 127) return kHouse;
  return kHigh[byte - 128];
}

// Apart from U+0000, control characters give none, because the table holds glyphs for those bytes:
// U+000D has no byte here, while U+266A gives 13.
QLB_KEY_PATH std::optional<unsigned char> unicode_to_cp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<unsigned char>(c);
  // The table by character, made once: each key a UTF-8 caller types comes
  // here, and a search touches less of the door than a scan of 256 entries.
  struct Entry {
    char32_t c;
    unsigned char byte;
    bool operator<(const Entry& o) const { return c < o.c; }
  };
  // Built on the first call that gets past the ASCII test. It must be sorted by character for
  // lower_bound to work.
  static const std::array<Entry, 256> by_character = [] {
    std::array<Entry, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[b] = {cp437_to_unicode(static_cast<unsigned char>(b)), static_cast<unsigned char>(b)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  // Entries compare by character alone, so the 0 given as byte has no effect. lower_bound may stop
  // at the next higher character, hence the equality test below.
  const auto it = std::lower_bound(by_character.begin(), by_character.end(), Entry{c, 0});
  if (it == by_character.end() || it->c != c) return std::nullopt;
  return it->byte;
}

QLB_KEY_PATH void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For U+00E9, 0xE9 >> 6 is 3, giving C3, and the low six bits are 0x29, giving A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2551 becomes E2 95 91.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

QLB_KEY_PATH std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  // Only a starting size: each byte from 128 up grows to two or three bytes.
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 128)
      out += ch;
    else
      append_utf8(out, kHigh[b - 128]);
  }
  return out;
}

QLB_KEY_PATH void break_c1_pairs(std::string& text, bool& after_c2) {
  for (char& ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // C2 9B becomes C2 '?', which keeps the length. If one write ends in C2 and the next begins
    // with 9B, the flag carried over breaks that pair as well.
    if (after_c2 && b >= 0x80 && b <= 0x9F) ch = '?';
    after_c2 = b == 0xC2;
  }
}

}  // namespace qlb
