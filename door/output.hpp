// The output sequences every screen is built from. Each helper puts its text
// into `out_text` and calls one write of the run-time. A colour argument of
// kKeepColour leaves `colour` as it is, so a colour set before an empty line
// applies to the next text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/door.hpp"

namespace qlb {

constexpr int kKeepColour = -1;
constexpr int kScreenWidth = 80;

// One coloured piece of a line; `prompt` pieces go through door_write_prompt.
struct Piece {
  std::string text;
  int colour = kDefaultColour;
  bool prompt = false;
};

// Plain writes.
void write(Door& d, std::string_view text, int colour = kKeepColour);
void write_line(Door& d, std::string_view text = "", int colour = kKeepColour);
void write_prompt(Door& d, std::string_view text, int colour = kKeepColour);

// Named sequences.
void line_and_gap(Door& d, std::string_view text = "", int colour = kKeepColour);
void prompt_line(Door& d, std::string_view text, int colour = kKeepColour);
void prompt_line_and_gap(Door& d, std::string_view text, int colour = kKeepColour);
void centred_prompt_line(Door& d, std::string_view text, int colour = kKeepColour);
void centred_prompt_line_and_gap(Door& d, std::string_view text, int colour = kKeepColour);
void centred_line(Door& d, std::string_view text, int colour = kKeepColour);
void line_and_pause(Door& d, std::string_view text = "", int colour = kKeepColour);
void new_screen(Door& d);
// Clears the screen and writes "( name )" centred; `gap` adds an empty line.
void show_title(Door& d, std::string_view name, bool gap = false);
// Ends the current line (unless `end_line` is false), then "Please wait ...".
void please_wait(Door& d, bool end_line = true);
void another_review_prompt(Door& d);
void current_entry_label(Door& d);
void sound_bell(Door& d);
void erase_last_char(Door& d);
void drop_last_char(Door& d);
void erase_input(Door& d);

// Leading blanks that centre a line of `length` characters on 80 columns:
// 40 - length / 2 with halves rounded down, never negative.
int centre_indent(int length);
// Writes the pieces as one line preceded by centring blanks; `end_line`
// ends it with the last piece.
void centred_pieces(Door& d, const std::vector<Piece>& pieces, bool end_line = true);
// Writes the pieces (the last ends the line when `end_line`).
void write_pieces(Door& d, const std::vector<Piece>& pieces, bool end_line = true);

// Control bytes (below 32, and DEL) drive a terminal; text that is stored
// or shown to callers must not carry them.
bool is_control_byte(char c);
// Removes control bytes from `text`.
void drop_control_bytes(std::string& text);

// Stored text made safe to show: control bytes and ESC become '?', so a data
// file written elsewhere can never drive a caller's terminal.
std::string shown(std::string_view stored);

// A first and a last name as one, one blank between them only when both are
// there: a one-word name gets no doubled or trailing blank.
std::string full_name(const std::string& first, const std::string& last);

// A number as text with one leading blank (" 5").
std::string spaced_number(long n);

}  // namespace qlb
