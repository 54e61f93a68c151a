#include "platform/posix/timed_read.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>

#include "platform/clock.hpp"
#include "platform/hangup.hpp"
#include "platform/key_path.hpp"

namespace qlb {

namespace {
// The helper's signal to the reading thread. Its handler does nothing: the
// signal is there to make read(2) return EINTR. One sent by someone else
// only makes a read start again.
constexpr int kInterrupt = SIGUSR2;
constexpr double kNever = HUGE_VAL;
// How often the helper repeats its signal until the read has returned.
constexpr double kRepeatSeconds = 0.001;

// Times are monotonic_seconds().
std::atomic<bool> g_reading{false};
std::atomic<double> g_deadline{kNever};  // of the read in progress
std::atomic<pthread_t> g_reader{};
// When the helper will next wake by itself: a read with an earlier deadline
// has to wake it (the only system call a read adds, and only then).
std::atomic<double> g_helper_until{kNever};
int g_kick[2] = {-1, -1};

int ms_until(double when, double now) {
  if (when == kNever) return -1;
  if (when <= now) return 0;
  return static_cast<int>(std::min(std::ceil((when - now) * 1000.0), static_cast<double>(INT_MAX)));
}

void on_interrupt(int) {}

void kick_helper() {
  ssize_t ignored = ::write(g_kick[1], "", 1);  // a full pipe wakes it already
  (void)ignored;
}

void* keep_time(void*) {
  for (;;) {
    const bool reading = g_reading.load();
    const double deadline = g_deadline.load();
    const bool hung_up = hangup_signal() != 0;
    const double now = monotonic_seconds();
    double until = kNever;
    if (reading && (hung_up || now >= deadline)) {
      pthread_kill(g_reader.load(), kInterrupt);
      until = now + kRepeatSeconds;
    } else if (reading) {
      until = deadline;
    }
    g_helper_until.store(until);
    // A read that began since the loads above sees the new g_helper_until,
    // or this sees the read: neither sleeps past its deadline.
    if (g_reading.load() != reading || g_deadline.load() != deadline) continue;
    // A hang-up signal is watched until one has come (its wake-up stays
    // readable, and watching it then would spin).
    pollfd p[2] = {{g_kick[0], POLLIN, 0}, {hangup_wake_fd(), POLLIN, 0}};
    const nfds_t count = hung_up || p[1].fd < 0 ? 1 : 2;
    if (::poll(p, count, ms_until(until, now)) > 0 && (p[0].revents & POLLIN)) {
      char drain[64];
      while (::read(g_kick[0], drain, sizeof drain) > 0) {
      }
    }
  }
  return nullptr;
}

// Starts the helper once in each process (a child of fork(2) has none, and
// starts its own); false when it could not be started.
std::atomic<int> g_helper{0};  // 0: not started, 1: running, -1: failed

bool start_helper() {
  static const bool fork_watched = pthread_atfork(nullptr, nullptr, [] {
    g_helper.store(0);
    g_reading.store(false);
    g_helper_until.store(kNever);
  }) == 0;
  (void)fork_watched;
  if (g_kick[0] >= 0) {
    ::close(g_kick[0]);  // a parent's: its helper's wake-up stays its own
    ::close(g_kick[1]);
  }
  if (::pipe2(g_kick, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the read must return EINTR
  if (sigaction(kInterrupt, &sa, nullptr) != 0) return false;
  // The helper takes no signal: the hang-up signals go to the reading
  // thread, whose read they end at once.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t helper;
  const bool started = pthread_create(&helper, nullptr, keep_time, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (started) pthread_detach(helper);
  return started;
}

bool helper_running() {
  int state = g_helper.load();
  if (state == 0) {
    state = start_helper() ? 1 : -1;
    g_helper.store(state);
  }
  return state == 1;
}
}  // namespace

QLB_KEY_PATH long timed_read(int fd, char* buf, std::size_t len, int timeout_ms) {
  if (!helper_running()) {
    errno = EAGAIN;
    return -1;
  }
  const double deadline = timeout_ms < 0 ? kNever : monotonic_seconds() + timeout_ms / 1000.0;
  g_reader.store(pthread_self());
  g_deadline.store(deadline);
  g_reading.store(true);
  if (deadline < g_helper_until.load()) kick_helper();
  long n;
  for (;;) {
    // Checked after g_reading is set: a signal that comes later is the
    // helper's to see, and it interrupts the read.
    if (hangup_signal() != 0 || monotonic_seconds() >= deadline) {
      n = kReadCutShort;
      break;
    }
    n = static_cast<long>(::read(fd, buf, len));
    if (n >= 0 || errno != EINTR) break;
  }
  g_reading.store(false);
  return n;
}

}  // namespace qlb
