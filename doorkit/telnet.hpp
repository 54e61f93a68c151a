// Telnet command handling on a socket that carries the caller's telnet
// session: commands are removed from the input, and byte 255 (IAC) in the
// output is doubled so the client shows it as a character.
#pragma once

#include <string>

namespace qlb {

// Removes telnet commands from a byte stream fed in arbitrary pieces:
// IAC IAC gives byte 255; IAC WILL/WONT/DO/DONT x, IAC SB ... IAC SE and
// every other two-byte IAC command give nothing. A subnegotiation that
// never ends is dropped after kMaxSubnegotiation bytes so input resumes.
class TelnetFilter {
 public:
  static constexpr size_t kMaxSubnegotiation = 512;
  // Appends the data bytes of `in` to `out`.
  void filter(const std::string& in, std::string& out);

 private:
  enum class State { kData, kIac, kOption, kSb, kSbIac };
  State state_ = State::kData;
  size_t sb_length_ = 0;
};

// `text` with every byte 255 doubled.
std::string escape_iac(const std::string& text);

}  // namespace qlb
