// Key decoding of the caller's bytes, with and without telnet filtering,
// from CP437 and from UTF-8 terminals.
// Keys never depend on how the bytes were split into reads; a text key is a
// printable byte and nothing else; telnet escaping round-trips; and without
// escape sequences in play every byte maps to the key the decoder documents.
#include "doorkit/key_decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/telnet.hpp"
#include "fuzz/fuzz_check.hpp"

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
  FUZZ_CHECK(!dec.escape_pending(), "escape still pending after input_idle");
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

// Without ESC bytes, the documented mapping byte by byte.
std::vector<Key> expected_without_escapes(const std::string& bytes) {
  std::vector<Key> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = bytes[i];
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
