/*
 * Strips telnet commands from the caller's bytes with a state machine whose state outlasts each
 * call, so a command split across reads still goes whole, and doubles byte 255 in text so a telnet
 * peer reads it as data.
 */
#include "doorkit/telnet.hpp"

#include "platform/key_path.hpp"

namespace qlb {

namespace {
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
}

QLB_KEY_PATH void TelnetFilter::filter(const std::string& in, std::string& out) {
  for (char ch : in) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kData:
        if (c == kIac)
          state_ = State::kIac;
        else
          out.push_back(ch);
        break;
      case State::kIac:
        if (c == kIac) {
          out.push_back(ch);
          state_ = State::kData;
        } else if (c >= kWill && c <= kDont) {
          // These four commands carry one option byte, which the next state drops unanswered: 255
          // 251 1 65 yields just 65.
          state_ = State::kOption;
        } else if (c == kSb) {
          state_ = State::kSb;
          sb_length_ = 0;
        } else {
          state_ = State::kData;  // NOP, GA, AYT, a stray SE ...
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSb:
      case State::kSbIac:
        // Without this cap, a subnegotiation that never ends would swallow every later key; the
        // byte that exceeds it is already data.
        if (++sb_length_ > kMaxSubnegotiation) {
          state_ = State::kData;
          out.push_back(ch);
        } else if (state_ == State::kSb) {
          if (c == kIac) state_ = State::kSbIac;
        } else {
          // IAC SE ends it; IAC IAC is a data byte inside it.
          state_ = c == kSe ? State::kData : State::kSb;
        }
        break;
    }
  }
}

QLB_KEY_PATH std::string escape_iac(const std::string& text) {
  if (text.find(static_cast<char>(kIac)) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    out.push_back(ch);
    // 65 255 66 becomes 65 255 255 66.
    if (static_cast<unsigned char>(ch) == kIac) out.push_back(ch);
  }
  return out;
}

}  // namespace qlb
