#include "platform/hangup.hpp"

#include <signal.h>

#include <atomic>
#include <initializer_list>

#include "platform/key_path.hpp"

namespace qlb {

namespace {
// Lock-free, so the handler may set it; atomic, so any thread reads it
// without a data race.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler sets it");

void on_signal(int sig) { g_signal.store(sig, std::memory_order_relaxed); }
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

QLB_KEY_PATH int hangup_signal() { return g_signal.load(std::memory_order_relaxed); }

void clear_hangup_signal() { g_signal.store(0, std::memory_order_relaxed); }

}  // namespace qlb
