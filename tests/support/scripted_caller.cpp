/*
 * Plays the caller's side of a session from a queue of scripted keys and a virtual clock. Reads
 * take keys through next_key, which moves the clock on when none is due; writes go through record,
 * which logs them and then draws them on the page model. The text, colour and flag fields
 * inherited from DoorService work like arguments that record uses up and resets. A session ends by
 * exception: CarrierLost for a hang-up, SessionEnded for an exit or abort.
 */
#include "tests/support/scripted_caller.hpp"

#include <cctype>

namespace qlb::test {

ScriptedCaller::ScriptedCaller() = default;

ScriptedCaller& ScriptedCaller::type(const std::string& text) {
  for (char c : text) script_.push_back(Event{std::string(1, c)});
  return *this;
}

ScriptedCaller& ScriptedCaller::idle(double seconds) {
  script_.push_back(Event{"", seconds});
  return *this;
}

void ScriptedCaller::door_startup() {
  caller_name = drop_caller_name;
  // For a name with no blank, find gives npos and substr takes the whole name.
  caller_first_name = caller_name.substr(0, caller_name.find(' '));
  bbs_name = drop_bbs_name;
  const auto blank = drop_sysop_name.find(' ');
  sysop_first_name = drop_sysop_name.substr(0, blank);
  sysop_last_name = blank == std::string::npos ? "" : drop_sysop_name.substr(blank + 1);
  minutes_left = drop_minutes;
  sysop_flag = drop_sysop_flag;
  colour_on = 1;
  remote_mode = 1;
  error_marker = initial_error_marker;
}

std::string ScriptedCaller::config_value(const std::string& key) {
  auto it = config.find(key);
  return it == config.end() ? "" : it->second;
}

void ScriptedCaller::new_line() {
  page_.emplace_back();
  colours_.emplace_back();
  column_ = 0;
  all_text += '\n';
}

void ScriptedCaller::put_text(const std::string& text, int colour) {
  for (char c : text) {
    // A backspace only moves the column and stops at 0. Erasing takes the "\b \b" that
    // door_read_line sends: step back, overwrite with a blank, step back again.
    if (c == '\b') {
      if (column_ > 0) --column_;
      continue;
    }
    std::string& line = page_.back();
    std::vector<int>& cols = colours_.back();
    // Text and colour rows grow together, so each character has its colour at the same index.
    if (column_ >= line.size()) {
      line.resize(column_ + 1, ' ');
      cols.resize(column_ + 1, kDefaultColour);
    }
    line[column_] = c;
    cols[column_] = colour;
    ++column_;
  }
  all_text += text;
}

void ScriptedCaller::record(WriteRecord::Kind kind, bool line_end) {
  transcript.push_back(
      {kind, out_text, colour, centre_flag != 0, bell_flag != 0, prompt_flag != 0});
  if (bell_flag) {
    ++bells;
    bell_times.push_back(now_);
  }
  if (!out_text.empty()) {
    std::string text = out_text;
    // Text of 10 characters gets (80 - 10) / 2 = 35 blanks in front. The transcript entry above
    // keeps the text without them.
    if (centre_flag && text.size() < 80) text = std::string((80 - text.size()) / 2, ' ') + text;
    // Keys that door_read_line echoes later are drawn in this colour.
    terminal_colour_ = colour;
    put_text(text, colour_on ? colour : kDefaultColour);
    colour = kDefaultColour;
  } else if (colour != kDefaultColour) {
    terminal_colour_ = colour;  // an empty write still sets the colour
  }
  if (line_end) new_line();
  out_text.clear();
  centre_flag = bell_flag = prompt_flag = 0;
}

void ScriptedCaller::door_write_line() { record(WriteRecord::kLine, true); }
void ScriptedCaller::door_write() { record(WriteRecord::kWrite, false); }
void ScriptedCaller::door_write_prompt() { record(WriteRecord::kPrompt, false); }

void ScriptedCaller::door_clear_screen() {
  transcript.push_back({WriteRecord::kClear, "", colour, false, false, false});
  page_.assign(1, "");
  colours_.assign(1, {});
  column_ = 0;
  all_text += '\f';
}

std::string ScriptedCaller::next_key() {
  while (!script_.empty()) {
    Event& e = script_.front();
    if (e.wait <= 0) {
      std::string k = e.key;
      script_.pop_front();
      return k;
    }
    // The silence counts from the first poll that reaches it, not from when it was scripted. With
    // a tick of 0.1, idle(0.25) reached at 1000 ends at 1000.25: three polls return "", and the
    // fourth, at about 1000.3, drops the event and goes on to the next key.
    if (e.until < 0) e.until = now_ + e.wait;
    if (now_ >= e.until) {
      script_.pop_front();
      continue;
    }
    now_ += poll_tick;
    return "";
  }
  if (hang_up_when_done) {
    hung_up = true;
    throw CarrierLost{};
  }
  // The clock moves even after the script has ended, so a program waiting for a timeout still
  // reaches it.
  now_ += poll_tick;
  return "";
}

void ScriptedCaller::door_read_key() { key = next_key(); }

void ScriptedCaller::door_read_line() {
  key = next_key();
  // No key and ENTER both leave line_buffer alone; the program tells them apart by key.
  if (key.empty() || key[0] == kEnter) return;
  if (key[0] == '\b') {
    if (!line_buffer.empty()) {
      line_buffer.pop_back();
      put_text("\b \b", terminal_colour_);
    }
    return;
  }
  line_buffer += key;
  put_text(key, colour_on ? terminal_colour_ : kDefaultColour);
}

std::string ScriptedCaller::wait_any_key() {
  // The run-time's own waits: a script that has run out is a hang-up here.
  for (;;) {
    // Tested whatever hang_up_when_done says: with it false, next_key would return "" for ever on
    // an empty script and this loop would never end.
    if (script_.empty()) {
      hung_up = true;
      throw CarrierLost{};
    }
    std::string k = next_key();
    if (!k.empty()) return k;
  }
}

void ScriptedCaller::door_pause() {
  transcript.push_back({WriteRecord::kPause, "", colour, false, false, false});
  ++pauses;
  wait_any_key();
}

void ScriptedCaller::door_more() {
  transcript.push_back({WriteRecord::kMore, "", colour, false, false, false});
  const std::string k = wait_any_key();
  // wait_any_key never returns an empty string, so k[0] exists. ENTER gives an empty answer, and
  // "n" arrives as "N".
  line_buffer = k == "\r" ? "" : std::string(1, static_cast<char>(std::toupper(k[0])));
}

void ScriptedCaller::door_delay() { now_ += delay_seconds; }

void ScriptedCaller::door_exit() { throw SessionEnded{0}; }
void ScriptedCaller::door_abort() { throw SessionEnded{2}; }

std::vector<std::string> ScriptedCaller::screen() const {
  std::vector<std::string> out;
  const std::size_t first = page_.size() > 25 ? page_.size() - 25 : 0;
  for (std::size_t i = first; i < page_.size(); ++i) {
    std::string line = page_[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::string ScriptedCaller::page_text() const {
  std::string out;
  for (std::size_t i = 0; i < page_.size(); ++i) {
    std::string line = page_[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (i) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace qlb::test
