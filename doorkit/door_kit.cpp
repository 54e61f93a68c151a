#include "doorkit/door_kit.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "doorkit/ansi_output.hpp"
#include "doorkit/caller_fields.hpp"
#include "doorkit/connection.hpp"
#include "doorkit/drop_file.hpp"
#include "doorkit/hangup_signals.hpp"
#include "doorkit/key_decoder.hpp"
#include "doorkit/telnet.hpp"
#include "doorkit/terminal.hpp"
#include "platform/clock.hpp"
#include "platform/key_path.hpp"
#include "platform/line.hpp"
#include "platform/process.hpp"
#include "platform/run_as_owner.hpp"
#include "runlog/run_log.hpp"
#include "text/charset.hpp"
#include "text/cp437.hpp"
#include "text/qlb_config.hpp"
#include "text/text_util.hpp"

namespace qlb {

namespace {

// A wait for a key sleeps until the caller types, hangs up or a signal
// comes, or until the door next has something to do: the earliest of
// `wake_by` (the program's watchdog), the end of the caller's time, the
// moment a caller who takes no output is let go, and the end of an escape
// sequence's wait. A silent caller costs no wake-up before then (but one
// each Line::kLongestSliceMs, inside the line's wait).
// How long an ESC, or a lead byte in a CP437 session, may wait for the rest
// of its sequence.
constexpr double kEscapeSeconds = 0.05;
// Output is sent when the program waits; a very long screen goes out early.
constexpr size_t kMaxBuffered = 64 * 1024;
// How long the last screen (the good-bye) may take to reach the caller
// before the door ends without it.
constexpr double kFinalDrainSeconds = 3;

// A door that cannot start leaves its one line on the caller's screen this
// long (or until a key), so that the BBS does not draw over it unread.
constexpr double kFailureShowSeconds = 3;

const char kPausePrompt[] = "Press any key to continue";
const char kMorePrompt[] = "More: (ENTER) continue or (E)xit";

struct StartupFailure {
  std::string message;
};

class DoorKit : public DoorService {
 public:
  DoorKit(KitOptions options, DataDir& data_dir)
      : options_(std::move(options)), data_dir_(data_dir) {}
  ~DoorKit() override { RawTerminal::restore(); }

  void door_startup() override;
  void door_log(const std::string& event) override { log_.write(event); }
  void door_write_line() override { write(true); }
  void door_write() override { write(false); }
  void door_write_prompt() override { write(false); }
  void door_clear_screen() override;
  void door_read_key() override;
  void door_read_line() override;
  void door_pause() override;
  void door_more() override;
  void door_delay() override;
  [[noreturn]] void door_exit() override { finish(0); }
  [[noreturn]] void door_abort() override { finish(kAbortStatus); }
  double clock() override;
  std::string today() override;
  std::string config_value(const std::string& key) override { return config_.value(key); }
  void local_line(const std::string& text) override;

 private:
  void start();
  void start_log();
  void show_failure_to_caller(const std::string& line);
  void open_line(const DropInfo* drop);
  void choose_charset();
  Charset probe_charset();
  void write(bool line_end);
  void send(std::string rendered);
  void flush();
  void input_gate();
  void check_time_limit();
  void lock_pause(int ms);
  std::optional<Key> wait_for_key(double program_deadline);
  double program_deadline();
  double wait_deadline(double program_deadline);
  Key wait_until_key();
  void show_question(const char* text);
  void erase_question(const char* text);
  [[noreturn]] void finish(int status);
  Connection& line();
  void check_carrier();
  bool carrier_gone() const;
  std::string prefix() const { return (short_name.empty() ? "QLB" : short_name) + ": "; }

  KitOptions options_;
  DataDir& data_dir_;
  QlbConfig config_;
  RunLog log_;
  std::int64_t drop_handle_ = -1;  // the drop file's socket handle, once read
  std::optional<Connection> conn_;
  KeyDecoder decoder_;
  AnsiOutput ansi_;
  std::string pending_;  // output not yet sent
  bool telnet_ = false;
  bool utf8_ = false;      // the caller's terminal reads UTF-8
  bool after_c2_ = false;  // the output so far ends in byte C2 (CP437 only)
  bool ansi_terminal_ = true;
  double start_time_ = 0;
  int start_minutes_ = 0;
  bool time_expiry_reported_ = false;
  bool stall_reported_ = false;
  double woken_for_ = 0;  // the last wake_by a wait has ended at
};

Connection& DoorKit::line() {
  if (!conn_) throw CarrierLost{};  // used before door_startup: no line at all
  return *conn_;
}

void DoorKit::door_startup() {
  std::string failure;
  try {
    start();
    return;
  } catch (const StartupFailure& f) {
    failure = f.message;
  } catch (const DropFileError& e) {
    failure = e.what();
  }
  local_line(prefix() + failure);
  log_.write("cannot start: " + failure);
  if (!options_.local) show_failure_to_caller(prefix() + failure);
  std::exit(kStartupFailureStatus);
}

namespace {
std::string log_tag(int node) {
  std::string tag = "QLB[" + std::to_string(process_id()) + "]";
  return node > 0 ? tag + " node " + std::to_string(node) : tag;
}
}  // namespace

void DoorKit::start_log() {
  log_.start(data_dir_, log_tag(options_.node), config_.log_max_kb() * 1024,
             [this](const std::string& text) { local_line(prefix() + text); });
}

void DoorKit::start() {
  std::vector<std::string> warnings = options_.warnings;
  // Under root, the door becomes the data directory's owner before it opens
  // anything: QLB.CFG, and the drop file too, which is read with that user's
  // rights (a drop file linked to a file the owner may not read is not read).
  OwnerSwitch switched;
  try {
    switched = become_directory_owner(data_dir_);
    if (!switched.note.empty()) local_line(prefix() + switched.note);
  } catch (const OwnerError& e) {
    throw StartupFailure{e.what()};
  }

  config_ = QlbConfig::load(data_dir_, warnings);
  start_log();
  if (!switched.note.empty()) log_.write(switched.note);
  for (const std::string& w : warnings) {
    local_line(prefix() + w);
    log_.write("warning: " + w);
  }

  const std::string reader =
      switched.user.empty() ? "" : switched.user + ", the data directory's owner";
  std::optional<DropInfo> drop;
  if (!options_.local && !options_.drop_path.empty()) {
    // Named on the command line: taken from the current directory.
    drop = read_drop_file(DataDir::current(), options_.drop_path, options_.node, reader);
  } else if (!options_.local) {
    if (config_.value("dropfile").empty())
      throw StartupFailure{
          "no drop file: give -D PATH (or set dropfile in QLB.CFG), "
          "or -L for local mode"};
    // A relative dropfile is taken in the data directory.
    drop = read_drop_file(data_dir_, config_.value("dropfile"), options_.node, reader);
  }
  if (drop) drop_handle_ = drop->handle;
  if (drop && options_.node == 0) log_.set_who(log_tag(drop->node));
  fill_caller_fields(drop ? &*drop : nullptr, config_, *this);
  ansi_terminal_ = colour_on == 1;
  start_minutes_ = minutes_left;
  // Handlers first: a signal after raw mode is on must not kill the door
  // with the terminal left raw.
  install_hangup_signals();
  open_line(drop ? &*drop : nullptr);
  start_time_ = clock();
  // From now on a wait for a lock of the library watches the caller's line.
  data_dir_.set_pause([this](int ms) { lock_pause(ms); });
  log_.write(drop ? "start, caller " + caller_name + ", drop file " + drop->path
                  : "start, local mode");
  choose_charset();
}

void DoorKit::choose_charset() {
  const CharsetChoice choice = options_.charset ? *options_.charset : config_.charset();
  bool utf8 = choice == CharsetChoice::kUtf8;
  if (choice == CharsetChoice::kAuto)
    utf8 = options_.local ? locale_is_utf8(std::getenv) : probe_charset() == Charset::kUtf8;
  utf8_ = utf8;
  ansi_.set_utf8(utf8);
  decoder_.set_utf8(utf8);
}

// Asks the terminal how wide U+00E9 is (see text/charset.hpp). Keys typed while
// the answer is awaited are decoded afterwards, in the charset found.
Charset DoorKit::probe_charset() {
  send(kProbe);
  flush();
  ProbeAnswer answer;
  const double give_up = clock() + kProbeWaitMs / 1000.0;
  while (!answer.answered() && clock() <= give_up) {
    std::string bytes = line().read_input(give_up);
    if (!bytes.empty()) answer.feed(decoder_.without_telnet(bytes));
  }
  // Goes out with the opening screen.
  send(kProbeErase);
  const bool utf8 = answer.charset() == Charset::kUtf8;
  // For the sysop: a late answer (a busy BBS) is why a UTF-8 caller got CP437.
  log_.write(std::string("charset ") + (utf8 ? "utf8" : "cp437") +
             (answer.answered() ? " (the terminal answered)" : " (no answer from the terminal)"));
  decoder_.set_utf8(utf8);
  decoder_.feed_plain(answer.kept());
  return answer.charset();
}

// The caller's line before the door has opened it: the socket the door was
// given, else standard input and output. When standard output is the very
// file standard error is, the line is there already.
void DoorKit::show_failure_to_caller(const std::string& line) {
  const std::int64_t handle =
      options_.socket_handle != kNoHandle ? options_.socket_handle : drop_handle_;
  const bool socket = handle >= 0 && Line::handle_is_open(handle);
  Line out = socket ? Line::socket(handle) : Line::standard();
  // With the error output on the caller's screen, the text is there already.
  // Otherwise a line that cannot take it now does not get it: never a wait.
  if ((socket || !Line::output_is_error_output()) && out.wait(false, true, clock()).output) {
    const std::string text = "\r\n" + line + "\r\n";
    (void)out.write(text.data(), text.size());
  }
  // One wait, no spinning: a key, a hang-up or the time ends it.
  const bool raw = !socket && RawTerminal::enter(kStandardInput);
  const double end = clock() + kFailureShowSeconds;
  while (clock() <= end && hangup_signal() == 0) {
    const LineReady r = out.wait(true, false, end);
    if (r.input || r.hangup) break;
  }
  if (raw) RawTerminal::restore();
}

void DoorKit::open_line(const DropInfo* drop) {
  const std::int64_t handle = options_.socket_handle != kNoHandle ? options_.socket_handle
                             : drop                              ? drop->handle
                                                                 : -1;
  if (handle >= 0) {
    if (!Line::handle_is_open(handle))
      throw StartupFailure{"socket handle " + std::to_string(handle) +
                           (drop && options_.socket_handle == kNoHandle
                                ? " (from " + drop->path + ")"
                                : std::string()) +
                           " is not an open descriptor"};
    conn_.emplace(Line::socket(handle));
    telnet_ = config_.telnet();
  } else {
    conn_.emplace(Line::standard());
    RawTerminal::enter(kStandardInput);
  }
  decoder_ = KeyDecoder(telnet_);
}

// ---- output ----

QLB_KEY_PATH void DoorKit::send(std::string rendered) {
  if (!utf8_) break_c1_pairs(rendered, after_c2_);
  pending_ += telnet_ ? escape_iac(rendered) : rendered;
  if (pending_.size() > kMaxBuffered) flush();
}

QLB_KEY_PATH void DoorKit::flush() {
  if (pending_.empty()) return;
  std::string out;
  out.swap(pending_);
  line().send(out);
}

void DoorKit::write(bool line_end) {
  // Writes to a caller who has gone are dropped rather than thrown: the
  // program then finishes what it was writing to disk (a save goes on to its
  // bulletin) and stops at its next wait for a key.
  if (carrier_gone()) {
    pending_.clear();
  } else {
    send(ansi_.render(
        {out_text, colour, colour_on != 0, centre_flag != 0, bell_flag != 0, line_end}));
  }
  if (!out_text.empty()) colour = kDefaultColour;
  out_text.clear();
  centre_flag = bell_flag = prompt_flag = 0;
}

void DoorKit::door_clear_screen() {
  if (carrier_gone()) return;
  send(AnsiOutput::clear_screen(ansi_terminal_));
}

QLB_KEY_PATH bool DoorKit::carrier_gone() const { return !conn_ || conn_->lost() || hangup_signal() != 0; }

// Once the caller has gone, every wait says so; what was waiting to be sent
// is dropped.
QLB_KEY_PATH void DoorKit::check_carrier() {
  if (!carrier_gone()) return;
  pending_.clear();
  throw CarrierLost{};
}

// ---- input ----

// Every input operation: a lost line ends it; a caller who takes no output
// is let go; the time limit is recomputed and, the first time it has run
// out, reported once.
QLB_KEY_PATH void DoorKit::input_gate() {
  check_carrier();
  // A caller who has taken no output for longer than the idle rule allows
  // is let go like a silent one (the good-bye is sent if the line takes it).
  if (clock() > conn_->stalled_by(kIdleLogoffSeconds)) {
    if (stall_reported_) throw CarrierLost{};
    stall_reported_ = true;
    throw CallerIdle{};
  }
  check_time_limit();
}

QLB_KEY_PATH void DoorKit::check_time_limit() {
  double remaining = start_minutes_ * 60.0 - (clock() - start_time_);
  minutes_left = remaining <= 0 ? 0 : static_cast<int>(std::ceil(remaining / 60.0));
  if (minutes_left == 0 && !time_expiry_reported_) {
    time_expiry_reported_ = true;
    throw TimeExpired{};
  }
}

// The one deadline of a wait for a key: the earliest moment anyone has
// something to do. Each passed deadline ends a wait once: the program's by
// the next watchdog step it sets, the run-time's by what input_gate throws
// or the decoder gives up.
QLB_KEY_PATH double DoorKit::wait_deadline(double program_deadline) {
  double deadline = program_deadline;
  if (!time_expiry_reported_) deadline = std::min(deadline, start_time_ + start_minutes_ * 60.0);
  if (!stall_reported_) deadline = std::min(deadline, conn_->stalled_by(kIdleLogoffSeconds));
  if (decoder_.pending()) deadline = std::min(deadline, clock() + kEscapeSeconds);
  return deadline;
}

QLB_KEY_PATH std::optional<Key> DoorKit::wait_for_key(double program_deadline) {
  if (decoder_.has_key()) return decoder_.next_key();
  flush();
  std::string bytes = line().read_input(wait_deadline(program_deadline));
  if (bytes.empty())
    decoder_.input_idle();
  else
    decoder_.feed(bytes);
  if (decoder_.has_key()) return decoder_.next_key();
  return std::nullopt;
}

// The run-time's own waits (pause, page end): the program's watchdog does
// not run here, so the run-time applies the idle rule itself.
Key DoorKit::wait_until_key() {
  const double give_up = clock() + kIdleLogoffSeconds;
  for (;;) {
    input_gate();
    if (std::optional<Key> k = wait_for_key(give_up)) return *k;
    if (clock() > give_up) throw CallerIdle{};
  }
}

// The watchdog's next step, until a wait has ended at it: a program that
// asks again without moving it does not spin.
QLB_KEY_PATH double DoorKit::program_deadline() {
  if (wake_by <= 0 || wake_by == woken_for_) return kNoDeadline;
  if (clock() > wake_by) woken_for_ = wake_by;
  return wake_by;
}

QLB_KEY_PATH void DoorKit::door_read_key() {
  input_gate();
  std::optional<Key> k = wait_for_key(program_deadline());
  key = k ? k->as_field() : "";
}

QLB_KEY_PATH void DoorKit::door_read_line() {
  input_gate();
  std::optional<Key> k = wait_for_key(program_deadline());
  key = k ? k->as_field() : "";
  if (!k) return;
  if (k->kind == Key::kText) {
    line_buffer += k->ch;
    // Echoed in the colour in effect; the echo is no write, so it keeps it.
    send(ansi_.render({key, colour, colour_on != 0, false, false, false}));
  } else if (k->kind == Key::kBackspace && !line_buffer.empty()) {
    line_buffer.pop_back();
    send("\b \b");
  }
  // The caller sees a typed key at once, unless more keys are already queued.
  if (!decoder_.has_key()) flush();
}

void DoorKit::show_question(const char* text) {
  send(ansi_.render({text, kDefaultColour, colour_on != 0, false, false, false}));
}

void DoorKit::erase_question(const char* text) {
  size_t n = std::char_traits<char>::length(text);
  send("\r" + std::string(n, ' ') + "\r");
}

void DoorKit::door_pause() {
  input_gate();
  show_question(kPausePrompt);
  wait_until_key();
  erase_question(kPausePrompt);
}

void DoorKit::door_more() {
  input_gate();
  show_question(kMorePrompt);
  for (;;) {
    Key k = wait_until_key();
    if (k.kind == Key::kText) {
      line_buffer = kit::to_upper(std::string(1, k.ch));
      break;
    }
    if (k.kind == Key::kEnter) {
      line_buffer = "";
      break;
    }
  }
  erase_question(kMorePrompt);
}

// A wait for a lock another program holds ends like any wait of the door:
// at a hang-up (CarrierLost) or when the time is up (TimeExpired, once);
// meanwhile what was written before it ("Writing record ...") goes out.
void DoorKit::lock_pause(int ms) {
  check_carrier();
  check_time_limit();
  flush();
  line().watch(clock() + ms / 1000.0);
}

// One sleep: a hang-up still ends it at once.
void DoorKit::door_delay() {
  flush();
  line().watch(clock() + (std::isfinite(delay_seconds) ? delay_seconds : 0));
}

// ---- ending ----

void DoorKit::finish(int status) {
  // After a hang-up nothing is sent: a dead or stalled line must not hold
  // the exit up.
  if (conn_ && !conn_->lost() && hangup_signal() == 0) {
    flush();
    conn_->drain(clock() + kFinalDrainSeconds);
  }
  // The line's ends may be the BBS's: they go back as they were found.
  conn_.reset();
  RawTerminal::restore();
  std::exit(status);
}

// ---- platform ----

QLB_KEY_PATH double DoorKit::clock() { return monotonic_seconds(); }

std::string DoorKit::today() {
  std::tm t = local_time(std::time(nullptr));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

void DoorKit::local_line(const std::string& text) {
  // With the terminal in raw mode a bare LF would not return the carriage.
  // stderr may be the caller's line: a line that cannot go now is dropped
  // rather than waited for.
  write_error_output_now(text +
                         (RawTerminal::active() && error_output_is_terminal() ? "\r\n" : "\n"));
}

}  // namespace

std::unique_ptr<DoorService> make_door_kit(const KitOptions& options, DataDir& data_dir) {
  return std::make_unique<DoorKit>(options, data_dir);
}

}  // namespace qlb
