// What the caller's terminal receives for each write: colours as ANSI SGR
// sequences, centring, bell, CR LF line ends, clear screen.
//
// Colours 1..7 follow the PC palette in bright form: 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white; kDefaultColour (and any
// value outside 1..7) is the terminal's normal attributes, ESC[0m. An SGR
// is sent only when the colour on the terminal changes. With colour off
// only plain text is sent (after one ESC[0m if a colour was left showing).
//
// Text is CP437. For a UTF-8 terminal its bytes 128..255 are sent as their
// characters in UTF-8; centring counts characters, as before.
#pragma once

#include <string>

namespace qlb {

constexpr int kScreenWidth = 80;

// The SGR sequence of a colour.
std::string sgr_for_colour(int colour);

// Blanks that centre a text of `length` on an 80-column line (never < 0).
int centring_blanks(size_t length);

class AnsiOutput {
 public:
  struct Write {
    std::string text;
    int colour = 0;
    bool colour_on = true;
    bool centre = false;
    bool bell = false;
    bool line_end = false;
  };

  // The bytes of one write: bell, colour change, centring blanks, text, CR LF.
  // An empty text changes no colour.
  std::string render(const Write& w);
  // The screen-clearing bytes: ESC[2J ESC[H on an ANSI terminal, form feed
  // on a plain one.
  static std::string clear_screen(bool ansi);
  // Texts from here on are for a UTF-8 terminal (true) or a CP437 one.
  void set_utf8(bool utf8) { utf8_ = utf8; }

 private:
  static constexpr int kUnknown = -1;
  std::string colour_change(int colour, bool colour_on);
  int shown_ = kUnknown;  // the colour the terminal is showing
  bool utf8_ = false;
};

}  // namespace qlb
