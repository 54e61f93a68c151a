#include "door/input.hpp"

#include "door/output.hpp"
#include "platform/key_path.hpp"

namespace qlb {

namespace {

// Tells the run-time when the watchdog next has something to do, so a
// silent caller's wait can last until then and no longer: the run-time
// returns once the clock is past it, when the limit has been passed. While a
// line is half typed the watchdog has nothing to do.
QLB_KEY_PATH void set_wake_by(Door& d) {
  const double due = d.idle_warnings < 4 ? kIdleWarnings[d.idle_warnings] : kIdleLogoff;
  d.io.wake_by = d.io.line_buffer.empty() ? d.last_activity + due : 0;
}

}  // namespace

void reset_input(Door& d) {
  d.io.line_buffer.clear();
  d.io.key.clear();
  d.last_activity = d.io.clock();
  d.idle_warnings = 0;
  set_wake_by(d);
}

QLB_KEY_PATH void note_activity(Door& d) {
  d.last_activity = d.io.clock();
  set_wake_by(d);
}

QLB_KEY_PATH void check_idle(Door& d) {
  // A half-typed line restarts the time at every check. A door that slept
  // since the last check slept through the checks a polling one would have
  // made meanwhile, each of which found the line as it is now (only a key
  // changes it): the time restarts before it is measured.
  if (!d.io.line_buffer.empty()) {
    d.last_activity = d.io.clock();
    d.idle_warnings = 0;
    set_wake_by(d);
    return;
  }
  const double silent = d.io.clock() - d.last_activity;
  if (silent > kIdleLogoff) throw LeaveDoor{};
  // At most one warning per check, the latest that is due and not yet given.
  for (int w = 3; w >= 0; --w) {
    if (silent > kIdleWarnings[w] && d.idle_warnings == w) {
      d.idle_warnings = w + 1;
      sound_bell(d);
      break;
    }
  }
  if (!d.io.key.empty()) {
    d.last_activity = d.io.clock();
    d.idle_warnings = 0;
  }
  set_wake_by(d);
}

QLB_KEY_PATH void check_exit_key(Door& d) {
  if (key_is(d.io.key, 'E')) throw GoToMenu{};
  check_idle(d);
}

void wait_seconds(Door& d, double n) {
  note_activity(d);
  const double until = d.last_activity + n;
  for (double left = n; left > 0; left = until - d.io.clock()) {
    d.io.delay_seconds = left;
    d.io.door_delay();
  }
}

QLB_KEY_PATH bool poll_key(Door& d) {
  d.io.door_read_key();
  if (d.io.key.empty()) return false;
  note_activity(d);
  return true;
}

QLB_KEY_PATH bool poll_line(Door& d) {
  d.io.door_read_line();
  if (d.io.key.empty()) return false;
  note_activity(d);
  return true;
}

QLB_KEY_PATH int key_value(const std::string& key) {
  return key.size() == 1 && key[0] >= '0' && key[0] <= '9' ? key[0] - '0' : 0;
}

QLB_KEY_PATH bool key_is(const std::string& key, char upper) {
  return key.size() == 1 && (key[0] == upper || key[0] == upper - 'A' + 'a');
}

QLB_KEY_PATH bool is_enter(const std::string& key) { return key.size() == 1 && key[0] == kEnter; }

}  // namespace qlb
