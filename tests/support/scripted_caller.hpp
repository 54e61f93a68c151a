// A scripted caller: a fake door run-time for tests. Keys come from a script,
// the clock is virtual and advances as the program polls, and every write is
// recorded in a transcript and applied to an 80x25 screen model.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "door/door_service.hpp"

namespace qlb::test {

// Thrown by door_exit / door_abort to end a scripted session.
struct SessionEnded {
  int status;  // 0 exit, 2 abort
};

// One write as the program made it.
struct WriteRecord {
  enum Kind { kWrite, kLine, kPrompt, kClear, kPause, kMore } kind;
  std::string text;
  int colour;
  bool centre, bell, prompt;
};

class ScriptedCaller : public DoorService {
 public:
  ScriptedCaller();

  // Script: each character of `text` is one key; "\r" is ENTER.
  ScriptedCaller& type(const std::string& text);
  ScriptedCaller& enter() { return type("\r"); }
  // `seconds` of silence before the next scripted key.
  ScriptedCaller& idle(double seconds);
  // When the script runs out: hang up (default) or stay silent forever.
  bool hang_up_when_done = true;
  // Seconds the virtual clock advances per poll that finds no key.
  double poll_tick = 0.1;

  // Values door_startup fills in.
  std::string drop_caller_name = "Alice Reader";
  std::string drop_bbs_name = "Test BBS";
  std::string drop_sysop_name = "Sam Sysop";
  int drop_minutes = 45;
  int drop_sysop_flag = 0;
  int initial_error_marker = 70;
  std::string date = "12-16-2026";
  std::map<std::string, std::string> config;

  // DoorService.
  void door_startup() override;
  void door_write_line() override;
  void door_write() override;
  void door_write_prompt() override;
  void door_clear_screen() override;
  void door_read_key() override;
  void door_read_line() override;
  void door_pause() override;
  void door_more() override;
  void door_delay() override;
  [[noreturn]] void door_exit() override;
  [[noreturn]] void door_abort() override;
  double clock() override { return now_; }
  // Moves the virtual clock on, as if the caller sat silent.
  void advance(double seconds) { now_ += seconds; }
  std::string today() override { return date; }
  std::string config_value(const std::string& key) override;
  void local_line(const std::string& text) override { local_lines.push_back(text); }
  void door_log(const std::string& event) override { log_lines.push_back(event); }

  // What the caller saw.
  std::vector<WriteRecord> transcript;
  std::vector<std::string> local_lines;
  std::vector<std::string> log_lines;  // door_log events in order
  int bells = 0;
  std::vector<double> bell_times;  // virtual clock at each bell
  int pauses = 0;
  // Lines written since the last clear screen (not limited to 25 rows).
  const std::vector<std::string>& page() const { return page_; }
  // Colour of each character of page() (kDefaultColour where none).
  const std::vector<std::vector<int>>& page_colours() const { return colours_; }
  // The visible 80x25 screen: the last 25 lines of the page, trimmed right.
  std::vector<std::string> screen() const;
  // page() as one string with "\n" between lines, trailing blanks trimmed.
  std::string page_text() const;
  // All text written since the start, "\n" for every line end, "\f" for every
  // clear screen.
  std::string all_text;
  bool hung_up = false;  // the script ran out and the caller hung up
  bool keys_left() const { return !script_.empty(); }

 private:
  struct Event {
    std::string key;
    double wait = 0;
    double until = -1;
  };
  // Next scripted key, or "" (advancing the clock) when none is due.
  std::string next_key();
  std::string wait_any_key();
  void record(WriteRecord::Kind kind, bool line_end);
  void put_text(const std::string& text, int colour);
  void new_line();

  std::deque<Event> script_;
  double now_ = 1000;
  int terminal_colour_ = kDefaultColour;
  std::vector<std::string> page_{""};
  std::vector<std::vector<int>> colours_{{}};
  std::size_t column_ = 0;
};

}  // namespace qlb::test
