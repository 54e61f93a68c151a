// CP437, the character set of the stored text, against Unicode.
//
// Every byte has one character: 1..31 and 127 the PC's glyphs (smileys,
// arrows, the house), 32..126 ASCII, 128..255 the accented letters, box
// drawing and symbols, 255 the no-break space; byte 0 is U+0000. No two
// bytes share a character, so the table reads both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlb {

char32_t cp437_to_unicode(unsigned char byte);
// The byte whose character is `c`; none when CP437 has no such character.
std::optional<unsigned char> unicode_to_cp437(char32_t c);

// Appends the UTF-8 form of `c` (REQUIRES: c <= 0x10FFFF).
void append_utf8(std::string& out, char32_t c);
// Text for a UTF-8 terminal: bytes 128..255 become their characters in
// UTF-8; bytes below 128 (control bytes and escape sequences included) pass
// unchanged.
std::string cp437_to_utf8(std::string_view text);

// For output to a CP437 terminal, which may in truth read UTF-8 (a BBS or
// the probe can be wrong about it): C2 followed by 80..9F is the UTF-8 form
// of a C1 control (CSI, OSC, ...) that such a terminal would run. The
// second byte of each such pair becomes '?', so the text stays and the
// control goes. `after_c2` says whether the output before `text` ended in
// C2 and is updated, so a pair split between two writes is broken too.
void break_c1_pairs(std::string& text, bool& after_c2);

}  // namespace qlb
