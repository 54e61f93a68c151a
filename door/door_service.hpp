// The door program's only view of the door run-time: the exchange fields it
// shares with the run-time and the operations it calls. The real run-time
// lives in doorkit/; tests use a scripted caller (tests/support/).
#pragma once

#include <string>

namespace qlb {

// `colour` value meaning "the run-time's default colour" (normal attributes).
constexpr int kDefaultColour = 0;
// ENTER as reported in `key`.
constexpr char kEnter = '\r';
// The idle rule: a caller silent for more than this many seconds is sent
// back to the BBS. The program's watchdog applies it at the program's
// prompts; the run-time at its own (pause, page end) and to a caller who
// takes no output for as long.
constexpr double kIdleLogoffSeconds = 300;

// Fields shared by the program and the run-time for the whole run.
struct ExchangeFields {
  // Set by the program before door_startup.
  std::string program_name;
  std::string short_name;
  std::string version;
  int startup_option = 0;

  // Filled by door_startup.
  std::string caller_first_name;
  std::string caller_name;
  std::string bbs_name;
  std::string sysop_first_name;
  std::string sysop_last_name;
  int minutes_left = 0;  // counts down while the door runs
  int sysop_flag = 0;    // 1: the caller is the sysop
  int colour_on = 1;     // 0: plain text only
  int remote_mode = 0;   // 1: output goes through the run-time

  // Output: one text and its one-shot flags, consumed by the next write.
  std::string out_text;
  int colour = kDefaultColour;  // 1..7, or kDefaultColour
  int centre_flag = 0;
  int bell_flag = 0;
  int prompt_flag = 0;

  // Input.
  std::string key;          // one key, "\r" for ENTER, "" when none waits
  std::string line_buffer;  // the line typed so far (door_read_line)
  // clock() reading after which a read returns even when no key comes (the
  // watchdog's next warning or time-out); 0 when the program names none.
  // A read ends at a given wake_by once.
  double wake_by = 0;

  // Error handling state (see door/errors).
  int error_marker = 0;
  int retry_count = 0;
  double delay_seconds = 0;
};

// Thrown by any operation when the caller has gone (hang-up, EOF, signal).
struct CarrierLost {};
// Thrown once by an input operation when the caller's time has run out.
struct TimeExpired {};
// Thrown by door_pause / door_more when the caller stays silent there for
// longer than the idle rule allows, and by any input operation when the
// caller has taken no output for as long.
struct CallerIdle {};

class DoorService : public ExchangeFields {
 public:
  virtual ~DoorService() = default;

  // Fills the caller and BBS fields; called once, first.
  virtual void door_startup() = 0;

  // Each write sends `out_text` in `colour` honouring the one-shot flags,
  // then empties `out_text` and clears the flags; a write that sent text
  // returns `colour` to kDefaultColour.
  virtual void door_write_line() = 0;
  virtual void door_write() = 0;
  virtual void door_write_prompt() = 0;
  virtual void door_clear_screen() = 0;

  // No wait for the caller: "" in `key` when nothing is waiting (the run-time
  // may sleep first, until a key comes or the clock is past `wake_by`, so an
  // idle caller costs no CPU).
  virtual void door_read_key() = 0;
  // As door_read_key, but a text key is echoed and appended to `line_buffer`;
  // ENTER is reported in `key` and not appended; BS/DEL edit the line.
  virtual void door_read_line() = 0;

  virtual void door_pause() = 0;  // returns after any key
  virtual void door_more() = 0;   // page-end question; answer in line_buffer
  virtual void door_delay() = 0;  // sleeps `delay_seconds`
  [[noreturn]] virtual void door_exit() = 0;
  [[noreturn]] virtual void door_abort() = 0;

  // Platform: monotonic seconds (never wraps), today's date "MM-DD-YYYY",
  // a value of the run-time's configuration file ("" when absent), and a
  // line on the local screen for reports made before the run-time started.
  virtual double clock() = 0;
  virtual std::string today() = 0;
  virtual std::string config_value(const std::string& key) = 0;
  virtual void local_line(const std::string& text) = 0;
  // One event for the sysop's log of door runs (start, end, errors).
  virtual void door_log(const std::string& event) = 0;
};

}  // namespace qlb
