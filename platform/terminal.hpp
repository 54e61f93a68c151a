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
  // How long a read of the raw terminal `fd` waits for a first byte, in
  // tenths of a second (1 to kLongestReadTenths): raw mode reads return with
  // what came or, after that time, with nothing (VMIN 0, VTIME). The setting
  // is changed only when it differs. False when `fd` is not the terminal
  // enter() put in raw mode (then the door waits in poll instead).
  static bool set_read_wait(int fd, int tenths);
  static constexpr int kLongestReadTenths = 255;  // VTIME is one byte
};

}  // namespace qlb
