#include "platform/hangup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/key_path.hpp"

namespace qlb {

namespace {
volatile sig_atomic_t g_signal = 0;
// The self-pipe: the handler writes a byte, waits poll the read end.
int g_wake[2] = {-1, -1};

void on_signal(int sig) {
  const int saved = errno;
  g_signal = sig;
  if (g_wake[1] >= 0) {
    ssize_t ignored = ::write(g_wake[1], "", 1);  // a full pipe is readable already
    (void)ignored;
  }
  errno = saved;
}
}  // namespace

void install_hangup_signals() {
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked call must return EINTR
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

QLB_KEY_PATH int hangup_signal() { return g_signal; }

QLB_KEY_PATH int hangup_wake_fd() { return g_wake[0]; }

void clear_hangup_signal() {
  g_signal = 0;
  char buf[64];
  if (g_wake[0] >= 0)
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace qlb
