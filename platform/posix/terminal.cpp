#include "platform/terminal.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace qlb {

namespace {
struct termios g_saved;
struct termios g_raw;  // as set now
int g_fd = -1;
bool g_exit_hook = false;

// Changing terminal settings from a background process group would stop the
// process with SIGTTOU; the door must never stop on its way in or out.
int set_attributes(int fd, const struct termios& t) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, &old);
  int r = tcsetattr(fd, TCSANOW, &t);
  sigaction(SIGTTOU, &old, nullptr);
  return r;
}
}  // namespace

bool RawTerminal::enter(int fd) {
  if (g_fd >= 0) return true;
  struct termios t;
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) return false;
  g_saved = t;
  // cfmakeraw, spelled out: no input translation, no output processing (the
  // door writes CR LF itself), no echo, no line editing, no signal keys.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // A read returns at once with the bytes that came, or with none after
  // VTIME tenths: the read itself is the door's timed wait for a key.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = RawTerminal::kLongestReadTenths;
  if (set_attributes(fd, t) != 0) return false;
  g_raw = t;
  g_fd = fd;
  if (!g_exit_hook) {
    g_exit_hook = true;
    std::atexit(&RawTerminal::restore);
  }
  return true;
}

void RawTerminal::restore() {
  if (g_fd < 0) return;
  set_attributes(g_fd, g_saved);
  g_fd = -1;
}

bool RawTerminal::active() { return g_fd >= 0; }

bool RawTerminal::set_read_wait(int fd, int tenths) {
  if (fd != g_fd || g_fd < 0) return false;
  if (g_raw.c_cc[VTIME] == tenths) return true;
  struct termios t = g_raw;
  t.c_cc[VTIME] = static_cast<cc_t>(tenths);
  if (set_attributes(fd, t) != 0) return false;
  g_raw = t;
  return true;
}

}  // namespace qlb
