// Keyboard input helpers and the inactivity watchdog. Every wait for the
// caller is a polling loop: poll, note activity, act, check_idle, poll again.
#pragma once

#include <string>

#include "door/door.hpp"

namespace qlb {

// Seconds of silence before the caller is sent back to the BBS (the idle
// rule of door_service.hpp), and the warnings (bell) before that.
constexpr double kIdleLogoff = kIdleLogoffSeconds;
constexpr double kIdleWarnings[4] = {180, 210, 240, 270};

// Empties key and line_buffer and restarts the inactivity time; called just
// before each wait for an answer.
void reset_input(Door& d);
void note_activity(Door& d);
// The watchdog: throws LeaveDoor after 300 s of silence, otherwise sounds at
// most one due warning; any typed key or a half-typed line restarts the time
// (a caller in the middle of a line is never warned nor logged off).
void check_idle(Door& d);
// "E"/"e" throws GoToMenu; otherwise check_idle.
void check_exit_key(Door& d);
// Restarts the inactivity time and waits n seconds.
void wait_seconds(Door& d, double n);

// One poll of door_read_key / door_read_line; notes activity when a key came.
// Returns true when a key came.
bool poll_key(Door& d);
bool poll_line(Door& d);

// The numeric value of a single key: its digit, 0 for anything else.
int key_value(const std::string& key);
bool key_is(const std::string& key, char upper);  // "E" or "e" for 'E'
bool is_enter(const std::string& key);

// Waits for one key among those `accept` says yes to, running the watchdog
// between polls; returns that key.
template <class Accept>
std::string wait_for_key(Door& d, Accept accept) {
  reset_input(d);
  for (;;) {
    if (poll_key(d) && accept(d.io.key)) return d.io.key;
    check_idle(d);
  }
}

}  // namespace qlb
