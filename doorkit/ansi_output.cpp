#include "doorkit/ansi_output.hpp"

#include "door/door_service.hpp"
#include "platform/key_path.hpp"
#include "text/cp437.hpp"

namespace qlb {

namespace {
// ANSI colour digit (3x) of the program's colours 1..7.
constexpr char kAnsiDigit[8] = {0, '4', '2', '6', '1', '5', '3', '7'};

bool is_colour(int c) { return c >= 1 && c <= 7; }
}  // namespace

QLB_KEY_PATH std::string sgr_for_colour(int colour) {
  if (!is_colour(colour)) return "\x1b[0m";
  return std::string("\x1b[0;1;3") + kAnsiDigit[colour] + "m";
}

int centring_blanks(size_t length) {
  return length >= kScreenWidth ? 0 : static_cast<int>((kScreenWidth - length) / 2);
}

QLB_KEY_PATH std::string AnsiOutput::colour_change(int colour, bool colour_on) {
  int wanted = is_colour(colour) ? colour : kDefaultColour;
  if (!colour_on) {
    // Colour switched off while one was showing: return to normal once.
    if (!is_colour(shown_)) return "";
    wanted = kDefaultColour;
  }
  if (wanted == shown_) return "";
  shown_ = wanted;
  return sgr_for_colour(wanted);
}

QLB_KEY_PATH std::string AnsiOutput::render(const Write& w) {
  std::string out;
  if (w.bell) out += '\a';
  if (!w.text.empty()) {
    out += colour_change(w.colour, w.colour_on);
    if (w.centre) out.append(centring_blanks(w.text.size()), ' ');
    out += utf8_ ? cp437_to_utf8(w.text) : w.text;
    // The program's own escape sequences leave the terminal's colour unknown.
    if (w.text.find('\x1b') != std::string::npos) shown_ = kUnknown;
  }
  if (w.line_end) out += "\r\n";
  return out;
}

std::string AnsiOutput::clear_screen(bool ansi) { return ansi ? "\x1b[2J\x1b[H" : "\f"; }

}  // namespace qlb
