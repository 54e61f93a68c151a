#include "doorkit/key_decoder.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "doorkit/telnet.hpp"

namespace qlb {
namespace {

using namespace std::string_literals;

// The keys of a byte stream as the program sees them, "" for kOther, each
// piece fed separately and input_idle() called at the end.
std::vector<std::string> keys_of(const std::vector<std::string>& pieces, bool telnet) {
  KeyDecoder d(telnet);
  for (const std::string& p : pieces) d.feed(p);
  d.input_idle();
  std::vector<std::string> out;
  while (d.has_key()) out.push_back(d.next_key().as_field());
  return out;
}

using Keys = std::vector<std::string>;
const std::string kIac = "\xff";

struct Case {
  const char* what;
  std::vector<std::string> pieces;
  bool telnet;
  Keys keys;
};

TEST(KeyDecoder, DecodesByteStreams) {
  const Case cases[] = {
      {"text", {"ab 1~"}, false, {"a", "b", " ", "1", "~"}},
      {"CP437 text, byte 255 is no text", {"\x80\xfe\xff"}, false, {"\x80", "\xfe", ""}},
      {"CR", {"a\r"}, false, {"a", "\r"}},
      {"LF", {"a\n"}, false, {"a", "\r"}},
      {"CR LF is one ENTER", {"a\r\nb"}, false, {"a", "\r", "b"}},
      {"CR NUL is one ENTER", {std::string("\r\0b", 3)}, false, {"\r", "b"}},
      {"CR LF split across reads", {"\r", "\n", "b"}, false, {"\r", "b"}},
      {"CR CR is two ENTERs", {"\r\r"}, false, {"\r", "\r"}},
      {"LF CR is two ENTERs", {"\n\r"}, false, {"\r", "\r"}},
      {"lone NUL is nothing", {std::string("a\0b", 3)}, false, {"a", "b"}},
      {"BS and DEL are backspace", {"a\x08\x7f"}, false, {"a", "\b", "\b"}},
      {"other control bytes", {"\x01\x03\x09\x1b"}, false, {"", "", "", ""}},
      {"arrow key", {"\x1b[A", "x"}, false, {"", "x"}},
      {"CSI with parameters", {"\x1b[1;5C", "x"}, false, {"", "x"}},
      {"CSI split across reads", {"\x1b", "[", "2", "~", "x"}, false, {"", "x"}},
      {"SS3 key", {"\x1bOP", "x"}, false, {"", "x"}},
      {"lone ESC then text", {"\x1bq"}, false, {"", "q"}},
      {"lone ESC then ENTER", {"\x1b\r"}, false, {"", "\r"}},
      {"lone ESC at idle", {"\x1b"}, false, {""}},
      {"ESC [ at idle", {"\x1b["}, false, {""}},
      {"CSI broken by a control byte", {"\x1b[1\r"}, false, {"", "\r"}},
      {"endless CSI gives the rest back",
       {"\x1b[" + std::string(40, '1') + "\r"},
       false,
       {"", "1", "1", "1", "1", "1", "1", "1", "1", "\r"}},
      {"telnet off keeps 255",
       {kIac + "\xfb\x01"
               "a"},
       false,
       {"", "\xfb", "", "a"}},
      {"IAC IAC is byte 255", {"a" + kIac + kIac + "b"}, true, {"a", "", "b"}},
      {"IAC WILL/DO option",
       {"a" + kIac + "\xfb\x01" + kIac +
        "\xfd\x03"
        "b"},
       true,
       {"a", "b"}},
      {"IAC command split across reads", {"a" + kIac, "\xfe", "\x18", "b"}, true, {"a", "b"}},
      {"IAC two-byte commands",
       {kIac + "\xf1" + kIac + "\xf9" + kIac +
        "\xf0"
        "b"},
       true,
       {"b"}},
      {"subnegotiation",
       {kIac + "\xfa\x1f\x00\x50\x00\x18"s + kIac +
        "\xf0"
        "b"},
       true,
       {"b"}},
      {"subnegotiation with IAC IAC inside",
       {kIac + "\xfa\x18" + kIac + kIac + "x" + kIac +
        "\xf0"
        "b"},
       true,
       {"b"}},
      {"subnegotiation split",
       {kIac + "\xfa\x18", "ANSI", kIac,
        "\xf0"
        "b"},
       true,
       {"b"}},
      {"telnet CR NUL", {std::string("a\r\0b", 4)}, true, {"a", "\r", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.pieces, c.telnet), c.keys) << c.what;
}

// Keys from a UTF-8 terminal: each character one CP437 byte or '?'.
TEST(KeyDecoder, TranslatesUtf8ToCp437) {
  const Case cases[] = {
      {"e acute", {"Caf\xC3\xA9"}, false, {"C", "a", "f", "\x82"}},
      {"split across reads", {"\xC3", "\xA9", "\xE2\x94", "\x80"}, false, {"\x82", "\xC4"}},
      {"three bytes: box line", {"\xE2\x94\x80"}, false, {"\xC4"}},
      {"not in CP437: euro, emoji", {"\xE2\x82\xAC\xF0\x9F\x98\x80"}, false, {"?", "?"}},
      {"a control glyph is no text", {"\xE2\x98\xBA"}, false, {"?"}},
      {"no-break space is no text", {"\xC2\xA0"}, false, {"?"}},
      {"stray continuation byte", {"\xA9", "a"}, false, {"?", "a"}},
      {"lead cut short by text", {"\xC3", "a"}, false, {"?", "a"}},
      {"lead cut short by ENTER", {"\xE2\x94\r"}, false, {"?", "\r"}},
      {"lead cut short by a lead", {"\xC3\xC3\xA9"}, false, {"?", "\x82"}},
      {"overlong slash", {"\xC0\xAF"}, false, {"?", "?"}},
      {"overlong e acute", {"\xE0\x83\xA9"}, false, {"?"}},
      {"surrogate", {"\xED\xA0\x80"}, false, {"?"}},
      {"byte 255", {"\xFF"}, false, {"?"}},
      {"escape sequences as before", {"\x1b[A\x1b", "[Dx\x7f"}, false, {"", "", "x", "\b"}},
      {"telnet command inside a character", {"\xC3" + kIac + "\xF1\xA9"}, true, {"\x82"}},
      {"IAC IAC is no text", {kIac + kIac}, true, {"?"}},
  };
  for (const Case& c : cases) {
    KeyDecoder d(c.telnet);
    d.set_utf8(true);
    for (const std::string& p : c.pieces) d.feed(p);
    d.input_idle();
    Keys keys;
    while (d.has_key()) keys.push_back(d.next_key().as_field());
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

// The key a character gives, as stored: CP437 bytes, in both kinds of
// session. A CP437 session takes a whole UTF-8 character CP437 has (a BBS
// may hand a UTF-8 caller's keys on as typed); every other byte is the
// CP437 character it is. Each row is fed in the pieces given, with a pause
// (input_idle) only at the end unless a piece is "" (a pause there).
TEST(KeyDecoder, KeysStoredInBothKindsOfSession) {
  struct Row {
    const char* what;
    std::vector<std::string> pieces;
    Keys cp437, utf8;
  };
  const Row rows[] = {
      {"UTF-8 e acute", {"Caf\xC3\xA9"}, {"C", "a", "f", "\x82"}, {"C", "a", "f", "\x82"}},
      {"lone CP437 e acute", {"Caf\x82"}, {"C", "a", "f", "\x82"}, {"C", "a", "f", "?"}},
      {"UTF-8 box line, then e acute",
       {"\xE2\x94\x80\xC3\xA9"},
       {"\xC4", "\x82"},
       {"\xC4", "\x82"}},
      {"split across reads",
       {"\xC3", "\xA9", "\xE2", "\x94", "\x80"},
       {"\x82", "\xC4"},
       {"\x82", "\xC4"}},
      // CP437 "├" then "⌐" is the UTF-8 of é: read as é in both sessions.
      {"CP437 box character then a letter that pair as UTF-8", {"\xC3\xA9"}, {"\x82"}, {"\x82"}},
      // "├é": C3 82 is U+00C2, which CP437 lacks: the two keys as typed.
      {"CP437 box character then e acute", {"\xC3\x82"}, {"\xC3", "\x82"}, {"?"}},
      {"CP437 box art",
       {"\xC9\xCD\xBB\xBA\xC8\xCD\xBC"},
       {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xCD", "\xBC"},
       {"?", "?", "?", "?", "?"}},
      {"lead byte alone, then a pause", {"\xC3", "", "\xA9"}, {"\xC3", "\xA9"}, {"\x82"}},
      {"lead byte cut short by ENTER", {"\xE2\x94\r"}, {"\xE2", "\x94", "\r"}, {"?", "\r"}},
      // C3 C3 cannot be UTF-8: from then on the session is CP437 throughout.
      {"lead byte cut short by a lead", {"\xC3\xC3\xA9"}, {"\xC3", "\xC3", "\xA9"}, {"?", "\x82"}},
      {"overlong slash", {"\xC0\xAF"}, {"\xC0", "\xAF"}, {"?", "?"}},
      {"overlong e acute", {"\xE0\x83\xA9"}, {"\xE0", "\x83", "\xA9"}, {"?"}},
      {"surrogate", {"\xED\xA0\x80"}, {"\xED", "\xA0", "\x80"}, {"?"}},
      {"C1 control CSI", {"\xC2\x9B"}, {"\xC2", "\x9B"}, {"?"}},
      {"not in CP437: euro", {"\xE2\x82\xAC"}, {"\xE2", "\x82", "\xAC"}, {"?"}},
      {"four bytes: emoji", {"\xF0\x9F\x98\x80"}, {"\xF0", "\x9F", "\x98", "\x80"}, {"?"}},
      {"control glyph", {"\xE2\x98\xBA"}, {"\xE2", "\x98", "\xBA"}, {"?"}},
  };
  for (const Row& r : rows) {
    for (const bool utf8 : {false, true}) {
      KeyDecoder d;
      d.set_utf8(utf8);
      for (const std::string& p : r.pieces) {
        if (p.empty()) d.input_idle();
        d.feed(p);
      }
      d.input_idle();
      Keys keys;
      while (d.has_key()) keys.push_back(d.next_key().as_field());
      EXPECT_EQ(keys, utf8 ? r.utf8 : r.cp437) << r.what << (utf8 ? ", UTF-8" : ", CP437");
    }
  }
}

// One CP437 session fed piece by piece ("" is a pause): once the bytes
// cannot be UTF-8, the caller is a CP437 typist and no pair is merged any
// more; a caller whose bytes stay UTF-8 keeps every letter to the end.
TEST(KeyDecoder, ACp437SessionStopsDecodingUtf8AtTheFirstBytesUtf8CannotBe) {
  struct Session {
    const char* what;
    std::vector<std::string> pieces;
    std::string stored;  // the text keys, as the library would store them
  };
  const Session sessions[] = {
      // "┌┬┐├┤┬░ grid" pasted: ┌ then ┬ (DA C2) is no UTF-8, so ┬┐ (C2 BF),
      // ├┤ (C3 B4) and ┬░ (C2 B0) stay box art; so does a later ├⌐ (C3 A9).
      {"pasted box art",
       {"\xDA\xC2\xBF\xC3\xB4\xC2\xB0 grid\r", "", "\xC3\xA9"},
       "\xDA\xC2\xBF\xC3\xB4\xC2\xB0 grid\xC3\xA9"},
      {"box art typed a key at a time",
       {"\xDA", "", "\xC2", "", "\xBF", "", "\xC3\xB4"},
       "\xDA\xC2\xBF\xC3\xB4"},
      // A typed CP437 "é" (82) is a continuation byte with no lead.
      {"a CP437 accented letter first", {"Caf\x82 ", "\xC3\xB4\xC2\xB0"}, "Caf\x82 \xC3\xB4\xC2\xB0"},
      {"byte 255, then a pair", {"\xFF", "\xC2\xB0"}, "\xC2\xB0"},
      // Until then a pair is taken as UTF-8: the ambiguity that remains.
      {"a pair before anything else", {"\xC3\xA9\xDA\xC2\xBF", "\xC3\xA9"}, "\x82\xDA\xC2\xBF\xC3\xA9"},
      // A UTF-8 caller: letters, box pieces, characters CP437 lacks (their
      // bytes as they are), an emoji, a C1 control, an arrow key, characters
      // split across reads and cut by a pause (their bytes as they are):
      // still UTF-8 to the end.
      {"UTF-8 letters to the end",
       {"Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 \xE2\x82\xAC", "\xF0\x9F\x98\x80 \xC2\x9B",
        "\x1B[A\xC3", "\xBC", "\xC3", "", "\xB6", "Zo\xC3\xAB\r\xC3\xA9"},
       "Caf\x82 \xC4\xC4 \xE2\x82\xAC\xF0\x9F\x98\x80 \xC2\x9B\x81\xC3\xB6Zo\x89\x82"},
  };
  for (const Session& s : sessions) {
    KeyDecoder d;
    for (const std::string& p : s.pieces) {
      if (p.empty()) d.input_idle();
      d.feed(p);
    }
    d.input_idle();
    std::string stored;
    while (d.has_key()) {
      const Key k = d.next_key();
      if (k.kind == Key::kText) stored += k.ch;
    }
    EXPECT_EQ(stored, s.stored) << s.what;
  }
}

// A lead byte in a CP437 session waits for its sequence as an ESC does,
// until the session has shown itself CP437.
TEST(KeyDecoder, ALeadByteIsPendingUntilThePause) {
  KeyDecoder d;
  d.feed("\xE2\x94");
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.pending());
  d.input_idle();
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.next_key().as_field(), "\xE2");
  EXPECT_EQ(d.next_key().as_field(), "\x94");

  KeyDecoder typist;
  typist.feed("\x82\xE2");  // a stray continuation byte: a CP437 typist
  EXPECT_FALSE(typist.pending());
  EXPECT_EQ(typist.next_key().as_field(), "\x82");
  EXPECT_EQ(typist.next_key().as_field(), "\xE2");
}

TEST(KeyDecoder, EndlessSubnegotiationDoesNotSwallowInputForever) {
  std::string flood = kIac + "\xfa\x18" + std::string(TelnetFilter::kMaxSubnegotiation + 10, 'z');
  Keys keys = keys_of({flood, "ok"}, true);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[keys.size() - 2], "o");
  EXPECT_EQ(keys.back(), "k");
}

TEST(KeyDecoder, RandomBytesNeverYieldControlText) {
  // Whatever arrives, a key is one printable byte, "\r", "\b" or "".
  unsigned seed = 12345;
  for (int mode = 0; mode < 4; ++mode) {
    const bool telnet = mode & 1, utf8 = mode & 2;
    KeyDecoder d(telnet);
    d.set_utf8(utf8);
    for (int round = 0; round < 2000; ++round) {
      std::string bytes;
      for (int i = 0; i < 7; ++i) {
        seed = seed * 1103515245 + 12345;
        bytes += static_cast<char>(seed >> 16);
      }
      d.feed(bytes);
      if (round % 5 == 0) d.input_idle();
      while (d.has_key()) {
        std::string k = d.next_key().as_field();
        ASSERT_LE(k.size(), 1u);
        if (k.size() == 1 && k != "\r" && k != "\b") {
          unsigned char c = static_cast<unsigned char>(k[0]);
          EXPECT_TRUE((c >= 32 && c != 127 && c != 255)) << int(c);
        }
      }
    }
  }
}

TEST(Telnet, EscapesByte255OnOutput) {
  EXPECT_EQ(escape_iac("plain"), "plain");
  EXPECT_EQ(escape_iac("a\xff"
                       "b\xff"),
            "a\xff\xff"
            "b\xff\xff");
}

}  // namespace
}  // namespace qlb
