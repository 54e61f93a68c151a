// Turns the caller's input bytes into keys.
//
// CR, LF, CR LF and CR NUL are each one ENTER; BS (8) and DEL (127) are
// BACKSPACE; bytes 32..126 and 128..254 are text keys (CP437 as typed).
// NUL is ignored. Other control bytes, byte 255 and terminal escape sequences (ESC [ ...
// final byte, ESC O x, a lone ESC) are one kOther key each, so a caller's
// arrow key counts as a key press yet never reaches a text field. With
// telnet on, telnet commands are removed first (see telnet.hpp).
//
// From a UTF-8 terminal, bytes 128 and up are UTF-8: each character is one
// text key, its CP437 byte (128..254), or '?' when CP437 has no such
// character outside its control and ASCII range. A malformed sequence
// (a stray continuation byte, a lead byte cut short, an overlong form) is
// one '?' for each piece; a byte that broke a sequence is decoded afresh.
// A character split across reads waits for its rest.
//
// A CP437 session takes UTF-8 too, for callers whose BBS converts the
// door's output for their UTF-8 terminal but hands their keys on as typed:
// a complete, well-formed sequence of two or three bytes whose character
// CP437 has as text (128..254) is that one key. Every other byte of 128 and
// up is the CP437 character it is, and so are the bytes of a sequence that
// is broken, overlong, or names a character CP437 lacks. A lead byte waits
// for the rest of its sequence like an ESC does (see input_idle), so a lone
// CP437 key that happens to be a lead byte comes a moment later.
//
// A UTF-8 terminal never sends anything but well-formed UTF-8, so once the
// session's bytes can no longer be UTF-8 (a stray continuation byte such as
// a typed "é", a lead byte followed by anything but its continuation such
// as "┌┬" pasted, a byte UTF-8 never uses), the caller has a CP437
// terminal: from then on every byte is the CP437 character it is and no
// lead byte waits. Until then, the few CP437 pairs that are themselves such
// a sequence (a box-drawing character typed straight before certain
// accented letters, shades or box pieces, such as "├" then "⌐", read as
// "é") come as that one character. Whether the bytes can still be UTF-8
// depends on the bytes alone, not on how they were split into reads or on
// pauses between them.
#pragma once

#include <string>
#include <vector>

#include "doorkit/telnet.hpp"

namespace qlb {

struct Key {
  enum Kind { kText, kEnter, kBackspace, kOther };
  Kind kind = kOther;
  char ch = 0;  // the byte of a kText key

  // The key as the program sees it: the text byte, "\r", "\b" or "".
  std::string as_field() const;
  bool operator==(const Key& o) const { return kind == o.kind && ch == o.ch; }
};

class KeyDecoder {
 public:
  explicit KeyDecoder(bool telnet = false) : telnet_(telnet) {}

  // Bytes from here on are UTF-8 (true) or CP437 (false, the default).
  void set_utf8(bool utf8) { utf8_ = utf8; }
  // Decodes bytes as they arrive, in pieces of any size.
  void feed(const std::string& bytes) {
    if (telnet_)
      feed_plain(without_telnet(bytes));
    else
      feed_plain(bytes);
  }
  // The two halves of feed(): telnet commands removed (when telnet is on),
  // then the remaining bytes decoded into keys.
  std::string without_telnet(const std::string& bytes);
  void feed_plain(const std::string& bytes);
  // Called when no byte has come for a short while: an escape sequence left
  // unfinished is taken as a lone ESC.
  void input_idle();

  bool has_key() const { return next_ < keys_.size(); }
  Key next_key();  // REQUIRES: has_key()
  // True while an escape sequence, or a UTF-8 character in a CP437 session,
  // is unfinished (input_idle is then due).
  bool pending() const {
    return held_length_ > 0 || state_ == State::kEsc || state_ == State::kCsi ||
           state_ == State::kSs3;
  }

 private:
  enum class State { kNormal, kAfterCr, kEsc, kCsi, kSs3 };
  void decode(unsigned char c);
  // A byte of 128 and up from a UTF-8 terminal, or one that broke a sequence.
  void decode_utf8(unsigned char c);
  void emit_character(char32_t c);
  // A byte of 128 and up in a CP437 session: held when it may start a
  // UTF-8 character, else the key it is.
  void decode_cp437(unsigned char c);
  // The next byte after a held lead byte in a CP437 session.
  void continue_held(unsigned char c);
  // CP437 session: false when `c` makes the bytes so far something no
  // UTF-8 terminal sends.
  bool could_be_utf8(unsigned char c);
  // The held bytes as the CP437 keys they are.
  void release_held();
  void emit(Key::Kind kind, char ch = 0);

  bool telnet_;
  bool utf8_ = false;
  TelnetFilter filter_;
  int utf8_needed_ = 0;  // continuation bytes still to come
  int utf8_length_ = 0;  // bytes of the character being decoded
  char32_t utf8_char_ = 0;
  unsigned char held_[3] = {};  // CP437 session: a UTF-8 character begun
  int held_length_ = 0;
  // CP437 session, the bytes seen so far read as UTF-8: continuation bytes
  // still due, and the range the next one must fall in.
  int due_ = 0;
  unsigned char due_low_ = 0x80, due_high_ = 0xBF;
  // CP437 session: the caller has sent bytes no UTF-8 terminal sends.
  bool cp437_typist_ = false;
  State state_ = State::kNormal;
  size_t csi_length_ = 0;
  // Keys decoded and not yet taken, from keys_[next_]; emptied once all are
  // taken, so its room is kept and adding a key calls no allocator.
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

}  // namespace qlb
