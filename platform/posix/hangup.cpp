#include "platform/hangup.hpp"

#include <signal.h>

#include <initializer_list>

namespace qlb {

namespace {
volatile sig_atomic_t g_signal = 0;

void on_signal(int sig) { g_signal = sig; }
}  // namespace

void install_hangup_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked call must return EINTR
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

int hangup_signal() { return g_signal; }

void clear_hangup_signal() { g_signal = 0; }

}  // namespace qlb
