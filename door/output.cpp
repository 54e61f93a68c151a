/*
 * Builds the door's screen output from a few run-time writes. Text and colour go into the shared
 * fields through set_text, then one of three run-time calls sends them; the longer helpers are
 * sequences of these. Flags such as centre_flag and bell_flag must be set before the write they
 * are meant for. The rest measures text for centring and cleans or formats it for display.
 */
#include "door/output.hpp"

#include <algorithm>

#include "platform/key_path.hpp"

namespace qlb {
namespace {

void set_text(Door& d, std::string_view text, int colour) {
  d.io.out_text = std::string(text);
  if (colour != kKeepColour) d.io.colour = colour;
}

}  // namespace

void write(Door& d, std::string_view text, int colour) {
  set_text(d, text, colour);
  d.io.door_write();
}

void write_line(Door& d, std::string_view text, int colour) {
  set_text(d, text, colour);
  d.io.door_write_line();
}

void write_prompt(Door& d, std::string_view text, int colour) {
  set_text(d, text, colour);
  d.io.door_write_prompt();
}

void line_and_gap(Door& d, std::string_view text, int colour) {
  write_line(d, text, colour);
  write_line(d);
}

void prompt_line(Door& d, std::string_view text, int colour) {
  write_prompt(d, text, colour);
  write_line(d);
}

void prompt_line_and_gap(Door& d, std::string_view text, int colour) {
  prompt_line(d, text, colour);
  write_line(d);
}

void centred_prompt_line(Door& d, std::string_view text, int colour) {
  d.io.centre_flag = 1;
  prompt_line(d, text, colour);
}

void centred_prompt_line_and_gap(Door& d, std::string_view text, int colour) {
  // The flag is set ahead of the text, not ahead of the empty lines that follow it.
  d.io.centre_flag = 1;
  prompt_line_and_gap(d, text, colour);
}

void centred_line(Door& d, std::string_view text, int colour) {
  d.io.centre_flag = 1;
  write_line(d, text, colour);
}

void line_and_pause(Door& d, std::string_view text, int colour) {
  write_line(d, text, colour);
  d.io.door_pause();
}

void new_screen(Door& d) {
  d.io.door_clear_screen();
  write_line(d);
}

void show_title(Door& d, std::string_view name, bool gap) {
  d.io.door_clear_screen();
  centred_prompt_line(d, "( " + std::string(name) + " )");
  if (gap) write_line(d);
}

void please_wait(Door& d, bool end_line) {
  if (end_line) write_line(d);
  d.io.centre_flag = 1;
  write(d, "Please wait ...", 2);
}

void another_review_prompt(Door& d) {
  d.io.prompt_flag = 1;
  d.io.centre_flag = 1;
  write_prompt(d, "Press (ENTER) for another review or (E)xit", 2);
}

void current_entry_label(Door& d) { write(d, "   Current entry is ", 5); }

// The empty write is there to carry the flag to the run-time; it leaves the colour alone.
void sound_bell(Door& d) {
  d.io.bell_flag = 1;
  write(d, "");
}

// Steps back, overwrites the character with a blank and steps back again. This changes the screen
// only; drop_last_char also shortens line_buffer.
void erase_last_char(Door& d) {
  d.io.out_text = "\b \b";
  d.io.door_write();
  sound_bell(d);
}

void drop_last_char(Door& d) {
  // pop_back on an empty string is undefined, hence the test.
  if (!d.io.line_buffer.empty()) d.io.line_buffer.pop_back();
  erase_last_char(d);
}

// For three typed characters this sends three backspaces, three blanks and three backspaces,
// leaving the cursor where the input began. The size must be taken before the buffer is cleared.
void erase_input(Door& d) {
  const std::size_t n = d.io.line_buffer.size();
  d.io.bell_flag = 1;
  write(d, std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'));
  d.io.line_buffer.clear();
}

// A length of 21 gives 59 / 2 = 29 blanks; a length of 90 would give -5 and is raised to 0.
int centre_indent(int length) { return std::max(0, (kScreenWidth - length) / 2); }

void write_pieces(Door& d, const std::vector<Piece>& pieces, bool end_line) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const bool last = i + 1 == pieces.size();
    // A prompt piece cannot end the line itself, so a last one is followed by an empty write_line.
    // A plain last piece goes through write_line directly.
    if (p.prompt) {
      write_prompt(d, p.text, p.colour);
      if (last && end_line) write_line(d);
    } else if (last && end_line) {
      write_line(d, p.text, p.colour);
    } else {
      write(d, p.text, p.colour);
    }
  }
  if (pieces.empty() && end_line) write_line(d);
}

// The width is the sum of the pieces' bytes, so an escape sequence inside a piece would count as
// visible and shift the line left. Pieces of 10 and 20 bytes get 25 blanks.
void centred_pieces(Door& d, const std::vector<Piece>& pieces, bool end_line) {
  std::size_t length = 0;
  for (const Piece& p : pieces) length += p.text.size();
  write(d, std::string(centre_indent(static_cast<int>(length)), ' '));
  write_pieces(d, pieces, end_line);
}

QLB_KEY_PATH bool is_control_byte(char c) {
  // Where char is signed, bytes from 128 up are negative and would pass the "below 32" test
  // without this cast.
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

QLB_KEY_PATH void drop_control_bytes(std::string& text) {
  text.erase(std::remove_if(text.begin(), text.end(), is_control_byte), text.end());
}

// Each control byte is replaced by one '?', not removed, so the length stays the same.
std::string shown(std::string_view stored) {
  std::string out(stored);
  std::replace_if(out.begin(), out.end(), is_control_byte, '?');
  return out;
}

std::string full_name(const std::string& first, const std::string& last) {
  if (first.empty()) return last;
  return last.empty() ? first : first + " " + last;
}

// A minus sign takes the place of the blank: 5 gives " 5" and -5 gives "-5".
std::string spaced_number(long n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

}  // namespace qlb
