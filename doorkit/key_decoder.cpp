#include "doorkit/key_decoder.hpp"

namespace qlb {

namespace {
constexpr unsigned char kCr = 13, kLf = 10, kNul = 0, kBs = 8, kDel = 127, kEsc = 27;
// Longer "sequences" are line noise; give the following bytes back.
constexpr size_t kMaxCsiLength = 32;
}  // namespace

std::string Key::as_field() const {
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

void KeyDecoder::feed(const std::string& bytes) {
  if (!telnet_) {
    for (char c : bytes) decode(static_cast<unsigned char>(c));
    return;
  }
  std::string data;
  filter_.filter(bytes, data);
  for (char c : data) decode(static_cast<unsigned char>(c));
}

void KeyDecoder::input_idle() {
  if (escape_pending()) {
    emit(Key::kOther);
    state_ = State::kNormal;
  }
}

Key KeyDecoder::next_key() {
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::decode(unsigned char c) {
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
  } else if (c < 32 || c == 255) {
    emit(Key::kOther);
  } else {
    emit(Key::kText, static_cast<char>(c));
  }
}

}  // namespace qlb
