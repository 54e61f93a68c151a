// Key decoding of the caller's bytes, with and without telnet filtering,
// from CP437 and from UTF-8 terminals.
// Keys never depend on how the bytes were split into reads; a text key is a
// printable byte and nothing else; telnet escaping round-trips; and without
// escape sequences in play every byte (or UTF-8 character a CP437 session
// takes, until the bytes show they are not UTF-8) maps to the key the
// decoder documents.
#include "doorkit/key_decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/telnet.hpp"
#include "fuzz/fuzz_check.hpp"
#include "text/cp437.hpp"

namespace {

using qlb::Key;
using qlb::KeyDecoder;

std::vector<Key> drain(KeyDecoder& dec) {
  std::vector<Key> keys;
  while (dec.has_key()) keys.push_back(dec.next_key());
  return keys;
}

// All bytes in one read, then the pause that ends an unfinished sequence.
std::vector<Key> decode_whole(const std::string& bytes, bool telnet, bool utf8 = false) {
  KeyDecoder dec(telnet);
  dec.set_utf8(utf8);
  dec.feed(bytes);
  dec.input_idle();
  FUZZ_CHECK(!dec.pending(), "a sequence still pending after input_idle");
  return drain(dec);
}

// The same bytes in reads of 1 to 8 bytes, the lengths taken from the bytes.
std::vector<Key> decode_pieces(const std::string& bytes, bool telnet, bool utf8) {
  KeyDecoder dec(telnet);
  dec.set_utf8(utf8);
  std::vector<Key> keys;
  for (size_t at = 0; at < bytes.size();) {
    const size_t len = static_cast<unsigned char>(bytes[at]) % 8 + 1;
    dec.feed(bytes.substr(at, len));
    at += len;
    for (const Key& k : drain(dec)) keys.push_back(k);  // read while more arrives
  }
  dec.input_idle();
  for (const Key& k : drain(dec)) keys.push_back(k);
  return keys;
}

bool is_text_byte(unsigned char c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 254); }

void check_keys(const std::vector<Key>& keys, size_t bytes) {
  FUZZ_CHECK(keys.size() <= bytes + 1, "%zu keys from %zu bytes", keys.size(), bytes);
  for (const Key& k : keys) {
    const std::string field = k.as_field();
    switch (k.kind) {
      case Key::kText:
        FUZZ_CHECK(is_text_byte(static_cast<unsigned char>(k.ch)), "text key of byte %d",
                   static_cast<unsigned char>(k.ch));
        FUZZ_CHECK(field == std::string(1, k.ch), "text key's field");
        break;
      case Key::kEnter:
        FUZZ_CHECK(k.ch == 0 && field == "\r", "ENTER key");
        break;
      case Key::kBackspace:
        FUZZ_CHECK(k.ch == 0 && field == "\b", "BACKSPACE key");
        break;
      case Key::kOther:
        FUZZ_CHECK(k.ch == 0 && field.empty(), "other key carries byte %d", k.ch);
        break;
      default:
        FUZZ_CHECK(false, "key kind %d", static_cast<int>(k.kind));
    }
  }
}

std::string describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) s += std::to_string(k.kind) + ":" + std::to_string(k.ch & 0xff) + " ";
  return s;
}

// The length of a well-formed UTF-8 sequence of two or three bytes at `at`
// whose character CP437 has as text (its byte in `b`); 0 for anything else.
size_t cp437_character_at(const std::string& bytes, size_t at, unsigned char& b) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  size_t len = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 0;
  if (len == 0 || at + len > bytes.size()) return 0;
  const unsigned char second = byte(at + 1);
  const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  if (second < low || second > high) return 0;
  if (len == 3 && (byte(at + 2) & 0xC0) != 0x80) return 0;
  char32_t c = lead & (len == 2 ? 0x1F : 0x0F);
  for (size_t i = 1; i < len; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  const std::optional<unsigned char> mapped = qlb::unicode_to_cp437(c);
  if (!mapped || *mapped < 128 || *mapped == 255) return 0;
  b = *mapped;
  return len;
}

// Where the bytes stop being the start of well-formed UTF-8: the index of
// the first byte that no UTF-8 text could have there (bytes.size() if none).
size_t end_of_utf8(const std::string& bytes) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  size_t at = 0;
  while (at < bytes.size()) {
    const unsigned char lead = byte(at);
    size_t len = 1;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    } else if (lead >= 0x80) {
      return at;
    }
    for (size_t i = 1; i < len; ++i) {
      if (at + i == bytes.size()) return bytes.size();
      const unsigned char c = byte(at + i);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return at + i;
    }
    at += len;
  }
  return at;
}

// Without ESC bytes, the documented mapping of a CP437 session: UTF-8
// characters CP437 has, else byte by byte; and byte by byte throughout
// from the first byte that shows the bytes are not UTF-8.
std::vector<Key> expected_without_escapes(const std::string& bytes) {
  std::vector<Key> keys;
  const size_t utf8_end = end_of_utf8(bytes);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = bytes[i];
    unsigned char b;
    const size_t len = cp437_character_at(bytes, i, b);
    if (len > 0 && i + len <= utf8_end) {
      keys.push_back({Key::kText, static_cast<char>(b)});
      i += len - 1;
      continue;
    }
    const bool after_cr = i > 0 && bytes[i - 1] == '\r';
    if (c == 0 || (c == '\n' && after_cr)) continue;
    if (c == '\r' || c == '\n')
      keys.push_back({Key::kEnter, 0});
    else if (c == 8 || c == 127)
      keys.push_back({Key::kBackspace, 0});
    else if (is_text_byte(c))
      keys.push_back({Key::kText, static_cast<char>(c)});
    else
      keys.push_back({Key::kOther, 0});
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  for (int mode = 0; mode < 4; ++mode) {
    const bool telnet = mode & 1, utf8 = mode & 2;
    const std::vector<Key> whole = decode_whole(bytes, telnet, utf8);
    check_keys(whole, size);
    const std::vector<Key> pieces = decode_pieces(bytes, telnet, utf8);
    FUZZ_CHECK(whole == pieces,
               "telnet %d utf8 %d: one read gives %s\n  reads of a few bytes give %s", telnet, utf8,
               describe(whole).c_str(), describe(pieces).c_str());
  }

  const std::vector<Key> plain = decode_whole(bytes, false);
  if (bytes.find('\x1b') == std::string::npos) {
    const std::vector<Key> expected = expected_without_escapes(bytes);
    FUZZ_CHECK(plain == expected, "keys %s\n  expected %s", describe(plain).c_str(),
               describe(expected).c_str());
  }

  // Output escaped for telnet comes back as sent, and the caller typing the
  // same bytes over telnet gives the same keys as on a plain connection.
  const std::string escaped = qlb::escape_iac(bytes);
  std::string back;
  qlb::TelnetFilter filter;
  filter.filter(escaped, back);
  FUZZ_CHECK(back == bytes, "escape_iac then the telnet filter changed %zu bytes to %zu", size,
             back.size());
  FUZZ_CHECK(decode_whole(escaped, true) == plain, "telnet keys differ from plain keys");
  return 0;
}
