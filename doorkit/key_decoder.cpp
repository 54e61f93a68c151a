#include "doorkit/key_decoder.hpp"

#include "platform/key_path.hpp"
#include "text/cp437.hpp"

namespace qlb {

namespace {
constexpr unsigned char kCr = 13, kLf = 10, kNul = 0, kBs = 8, kDel = 127, kEsc = 27;
// Longer "sequences" are line noise; give the following bytes back.
constexpr size_t kMaxCsiLength = 32;
}  // namespace

QLB_KEY_PATH std::string Key::as_field() const {
  switch (kind) {
    case kText:
      return std::string(1, ch);
    case kEnter:
      return "\r";
    case kBackspace:
      return "\b";
    case kOther:
      break;
  }
  return "";
}

QLB_KEY_PATH std::string KeyDecoder::without_telnet(const std::string& bytes) {
  if (!telnet_) return bytes;
  std::string data;
  filter_.filter(bytes, data);
  return data;
}

QLB_KEY_PATH void KeyDecoder::emit(Key::Kind kind, char ch) { keys_.push_back(Key{kind, ch}); }

QLB_KEY_PATH void KeyDecoder::feed_plain(const std::string& bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!utf8_ && !cp437_typist_ && !could_be_utf8(c)) cp437_typist_ = true;
    decode(c);
  }
}

QLB_KEY_PATH bool KeyDecoder::could_be_utf8(unsigned char c) {
  if (due_ > 0) {
    if (c < due_low_ || c > due_high_) return false;
    --due_;
    due_low_ = 0x80, due_high_ = 0xBF;
    return true;
  }
  if (c < 0x80) return true;
  if (c >= 0xC2 && c <= 0xDF) {
    due_ = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    due_ = 2;
  } else if (c >= 0xF0 && c <= 0xF4) {
    due_ = 3;
  } else {
    return false;  // a continuation byte with no lead, or a byte UTF-8 never uses
  }
  // The shortest form only, no surrogate, nothing past U+10FFFF.
  if (c == 0xE0) due_low_ = 0xA0;
  if (c == 0xED) due_high_ = 0x9F;
  if (c == 0xF0) due_low_ = 0x90;
  if (c == 0xF4) due_high_ = 0x8F;
  return true;
}

QLB_KEY_PATH void KeyDecoder::emit_character(char32_t c) {
  std::optional<unsigned char> b = unicode_to_cp437(c);
  // Only the bytes a CP437 terminal may type as text: no control glyphs.
  const bool text = b && *b >= 128 && *b != 255;
  emit(Key::kText, text ? static_cast<char>(*b) : '?');
}

QLB_KEY_PATH void KeyDecoder::decode_utf8(unsigned char c) {
  if (utf8_needed_ > 0) {
    if ((c & 0xC0) == 0x80) {
      utf8_char_ = (utf8_char_ << 6) | (c & 0x3F);
      if (--utf8_needed_ > 0) return;
      // The shortest form only: an overlong one could smuggle in ASCII.
      static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
      emit_character(utf8_char_ >= kLeast[utf8_length_] ? utf8_char_ : U'\uFFFD');
      return;
    }
    utf8_needed_ = 0;
    emit(Key::kText, '?');  // cut short; this byte starts afresh
    decode(c);
    return;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    utf8_length_ = 2, utf8_char_ = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    utf8_length_ = 3, utf8_char_ = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    utf8_length_ = 4, utf8_char_ = c & 0x07;
  } else {
    emit(Key::kText, '?');  // a stray continuation byte or a byte UTF-8 never uses
    return;
  }
  utf8_needed_ = utf8_length_ - 1;
}

namespace {
// Bytes of a character with lead byte `lead` (2 or 3), 0 for a byte that
// starts no character a CP437 session looks for (CP437 has nothing beyond
// three bytes; C0 and C1 only start overlong forms).
QLB_KEY_PATH int sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  return 0;
}
}  // namespace

QLB_KEY_PATH void KeyDecoder::decode_cp437(unsigned char c) {
  // While the bytes may still be UTF-8, a lead byte they accepted starts a
  // character (a lead byte is only accepted where a character may start).
  if (cp437_typist_ || sequence_length(c) == 0) {
    emit(Key::kText, static_cast<char>(c));
    return;
  }
  held_[0] = c;
  held_length_ = 1;
}

QLB_KEY_PATH void KeyDecoder::continue_held(unsigned char c) {
  if (cp437_typist_) {
    // This byte broke the sequence, and no UTF-8 terminal sent it.
    release_held();
    decode(c);  // afresh, as the CP437 key it is
    return;
  }
  const unsigned char lead = held_[0];
  held_[held_length_++] = c;
  if (due_ > 0) return;
  char32_t ch = lead & (held_length_ == 2 ? 0x1F : 0x0F);
  for (int i = 1; i < held_length_; ++i) ch = (ch << 6) | (held_[i] & 0x3F);
  const std::optional<unsigned char> b = unicode_to_cp437(ch);
  if (b && *b >= 128 && *b != 255) {
    held_length_ = 0;
    emit(Key::kText, static_cast<char>(*b));
  } else {
    release_held();  // a character CP437 lacks: the bytes are what they are
  }
}

void KeyDecoder::release_held() {
  const int n = held_length_;
  held_length_ = 0;
  for (int i = 0; i < n; ++i) emit(Key::kText, static_cast<char>(held_[i]));
}

void KeyDecoder::input_idle() {
  release_held();
  if (state_ == State::kEsc || state_ == State::kCsi || state_ == State::kSs3) {
    emit(Key::kOther);
    state_ = State::kNormal;
  }
}

QLB_KEY_PATH Key KeyDecoder::next_key() {
  Key k = keys_[next_++];
  if (next_ == keys_.size()) {
    keys_.clear();
    next_ = 0;
  }
  return k;
}

QLB_KEY_PATH void KeyDecoder::decode(unsigned char c) {
  if (utf8_needed_ > 0) {
    decode_utf8(c);
    return;
  }
  if (held_length_ > 0) {
    continue_held(c);
    return;
  }
  switch (state_) {
    case State::kAfterCr:
      state_ = State::kNormal;
      if (c == kLf || c == kNul) return;  // second half of CR LF / CR NUL
      break;
    case State::kEsc:
      if (c == '[') {
        state_ = State::kCsi;
        csi_length_ = 0;
        return;
      }
      if (c == 'O') {
        state_ = State::kSs3;
        return;
      }
      emit(Key::kOther);  // a lone ESC; the byte after it is a key of its own
      state_ = State::kNormal;
      break;
    case State::kCsi:
      if (c >= 0x40 && c <= 0x7e) {
        emit(Key::kOther);
        state_ = State::kNormal;
        return;
      }
      if (c >= 0x20 && c <= 0x3f && ++csi_length_ <= kMaxCsiLength) return;
      emit(Key::kOther);  // broken sequence: drop it, decode this byte afresh
      state_ = State::kNormal;
      break;
    case State::kSs3:
      emit(Key::kOther);
      state_ = State::kNormal;
      return;
    case State::kNormal:
      break;
  }
  if (c == kCr) {
    emit(Key::kEnter);
    state_ = State::kAfterCr;
  } else if (c == kLf) {
    emit(Key::kEnter);
  } else if (c == kBs || c == kDel) {
    emit(Key::kBackspace);
  } else if (c == kEsc) {
    state_ = State::kEsc;
  } else if (c == kNul) {
    // Padding some telnet clients send; not a key press.
  } else if (c < 32 || (c == 255 && !utf8_)) {
    emit(Key::kOther);
  } else if (c >= 128 && utf8_) {
    decode_utf8(c);
  } else if (c >= 128) {
    decode_cp437(c);
  } else {
    emit(Key::kText, static_cast<char>(c));
  }
}

}  // namespace qlb
