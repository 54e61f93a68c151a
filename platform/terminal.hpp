// Raw mode for the caller's terminal when the door talks over stdin/stdout
// (on Windows: the console's input and output modes).
//
// A pty handed over by the BBS arrives in cooked mode (line editing, local
// echo, CR/LF translation); the door needs every key at once and writes
// CR LF itself. The saved settings are put back by restore(), which runs on
// every way out: door_exit, door_abort, carrier loss, and at process exit.
#pragma once

namespace qlb {

// The standard input, as enter() takes it.
constexpr int kStandardInput = 0;

class RawTerminal {
 public:
  // Puts `fd` in raw mode when it is a terminal; returns false (and changes
  // nothing) when it is not or its settings cannot be read.
  static bool enter(int fd);
  // Puts back the settings saved by enter(); harmless when none are saved.
  static void restore();
  static bool active();
};

}  // namespace qlb
