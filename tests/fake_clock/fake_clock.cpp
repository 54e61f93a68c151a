// A faked clock for the end-to-end tests, preloaded into the program under
// test (LD_PRELOAD) on every architecture, armhf's 64-bit time calls
// included. The program keeps calling the C library's clock and sleeping
// calls; this library answers them as if the clock had been set and sped up.
//
// FAKETIME gives the clock, in the forms the tests use:
//   "@2040-06-15 10:00:00"  the wall clock starts at that local time (TZ)
//   "+0", "-3600", "+86400" the wall clock runs that many seconds off
//   either followed by " x10": every clock runs ten times as fast, and the
//   sleeping calls (poll, ppoll, nanosleep, clock_nanosleep, sleep, usleep)
//   sleep a tenth of what they are asked, so a program that sleeps until
//   its clock reaches a time wakes when it does.
// The monotonic clocks run at the same rate from their real reading at
// start; clocks of CPU time are not touched. Without FAKETIME the library
// changes nothing; a FAKETIME it cannot read stops the program at once.
//
// Built with the headers' own time_t, each definition below takes the name
// the program calls: on armhf with 64-bit time, clock_gettime is
// __clock_gettime64 and so on (see real() for the names looked up).
#include <dlfcn.h>
#include <poll.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

static_assert(sizeof(time_t) == 8, "the fake clock answers 64-bit time calls");

#if __TIMESIZE == 32
// A 32-bit system built with 64-bit time: the C library's 64-bit names.
#define QLB_TIME64_NAME(plain, time64) time64
#else
#define QLB_TIME64_NAME(plain, time64) plain
#endif

constexpr int64_t kNs = 1000000000;

struct Fake {
  bool on = false;
  double rate = 1;
  int64_t wall_base = 0;  // the faked wall clock at start (ns)
  int64_t wall_start = 0, mono_start = 0;  // the real clocks at start (ns)
};
Fake fake;

// The C library's own function `name`, looked up once into `slot` (a
// plain pointer rather than a local static: no C++ run-time is linked in).
template <typename F>
F real(F& slot, const char* name) {
  static_assert(sizeof(F) == sizeof(void*), "a function pointer");
  F f = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
  if (f) return f;
  void* p = dlsym(RTLD_NEXT, name);
  if (!p) {
    fprintf(stderr, "fake_clock: no %s in the C library\n", name);
    abort();
  }
  memcpy(&f, &p, sizeof f);
  __atomic_store_n(&slot, f, __ATOMIC_RELEASE);
  return f;
}

int (*real_clock_gettime_slot)(clockid_t, struct timespec*);
int (*real_nanosleep_slot)(const struct timespec*, struct timespec*);
int (*real_clock_nanosleep_slot)(clockid_t, int, const struct timespec*, struct timespec*);
int (*real_poll_slot)(struct pollfd*, nfds_t, int);
int (*real_ppoll_slot)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);

auto real_clock_gettime() {
  return real(real_clock_gettime_slot, QLB_TIME64_NAME("clock_gettime", "__clock_gettime64"));
}

int64_t ns_of(const struct timespec& ts) { return int64_t{ts.tv_sec} * kNs + ts.tv_nsec; }
struct timespec timespec_of(int64_t ns) {
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(ns / kNs);
  ts.tv_nsec = static_cast<long>(ns % kNs);
  if (ts.tv_nsec < 0) ts.tv_nsec += kNs, --ts.tv_sec;
  return ts;
}

int64_t real_now(clockid_t clock) {
  struct timespec ts {};
  real_clock_gettime()(clock, &ts);
  return ns_of(ts);
}

[[noreturn]] void bad_setting(const char* setting) {
  fprintf(stderr, "fake_clock: cannot read FAKETIME=\"%s\"\n", setting);
  _exit(127);
}

__attribute__((constructor)) void start() {
  const char* setting = getenv("FAKETIME");
  if (!setting || !*setting) return;
  fake.wall_start = real_now(CLOCK_REALTIME);
  fake.mono_start = real_now(CLOCK_MONOTONIC);
  const char* rest = setting;
  if (*setting == '@') {
    struct tm t {};
    int used = 0;
    if (sscanf(setting + 1, "%d-%d-%d %d:%d:%d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
               &t.tm_min, &t.tm_sec, &used) != 6)
      bad_setting(setting);
    t.tm_year -= 1900, t.tm_mon -= 1, t.tm_isdst = -1;
    const time_t at = mktime(&t);
    if (at == static_cast<time_t>(-1)) bad_setting(setting);
    fake.wall_base = int64_t{at} * kNs;
    rest = setting + 1 + used;
  } else if (*setting == '+' || *setting == '-') {
    char* end = nullptr;
    const double offset = strtod(setting, &end);
    if (end == setting) bad_setting(setting);
    fake.wall_base = fake.wall_start + static_cast<int64_t>(std::llround(offset * 1e9));
    rest = end;
  } else {
    bad_setting(setting);
  }
  while (*rest == ' ') ++rest;
  if (*rest == 'x') {
    char* end = nullptr;
    fake.rate = strtod(rest + 1, &end);
    if (end == rest + 1 || !(fake.rate > 0)) bad_setting(setting);
    rest = end;
  }
  if (*rest) bad_setting(setting);
  fake.on = true;
}

bool is_wall(clockid_t c) { return c == CLOCK_REALTIME || c == CLOCK_REALTIME_COARSE; }
bool is_monotonic(clockid_t c) {
  return c == CLOCK_MONOTONIC || c == CLOCK_MONOTONIC_RAW || c == CLOCK_MONOTONIC_COARSE ||
         c == CLOCK_BOOTTIME;
}

// The faked reading of `clock` (ns) whose real reading is `now`; a clock
// not faked reads as it is.
int64_t fake_of(clockid_t clock, int64_t now) {
  if (!fake.on) return now;
  if (is_wall(clock))
    return fake.wall_base + static_cast<int64_t>((now - fake.wall_start) * fake.rate);
  if (is_monotonic(clock))
    return fake.mono_start + static_cast<int64_t>((now - fake.mono_start) * fake.rate);
  return now;
}
int64_t fake_now(clockid_t clock) { return fake_of(clock, real_now(clock)); }

// A span of the faked clocks as real time, and back.
int64_t to_real(int64_t ns) { return fake.on ? static_cast<int64_t>(std::ceil(ns / fake.rate)) : ns; }
int64_t to_fake(int64_t ns) { return fake.on ? static_cast<int64_t>(ns * fake.rate) : ns; }
int to_real_ms(int ms) {
  return ms <= 0 || !fake.on ? ms : static_cast<int>(std::ceil(ms / fake.rate));
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, struct timespec* ts) noexcept {
  const int r = real_clock_gettime()(clock, ts);
  if (r == 0 && fake.on) *ts = timespec_of(fake_of(clock, ns_of(*ts)));
  return r;
}

time_t time(time_t* out) noexcept {
  const time_t now = static_cast<time_t>(fake_now(CLOCK_REALTIME) / kNs);
  if (out) *out = now;
  return now;
}

int gettimeofday(struct timeval* tv, void* tz) noexcept {
  const int64_t now = fake_now(CLOCK_REALTIME);
  tv->tv_sec = static_cast<time_t>(now / kNs);
  tv->tv_usec = static_cast<suseconds_t>(now % kNs / 1000);
  if (tz) memset(tz, 0, sizeof(struct timezone));  // as the C library gives it
  return 0;
}

int nanosleep(const struct timespec* request, struct timespec* left) {
  const auto real_nanosleep =
      real(real_nanosleep_slot, QLB_TIME64_NAME("nanosleep", "__nanosleep64"));
  if (!request || !fake.on) return real_nanosleep(request, left);
  const struct timespec scaled = timespec_of(to_real(ns_of(*request)));
  const int r = real_nanosleep(&scaled, left);
  if (r != 0 && errno == EINTR && left) *left = timespec_of(to_fake(ns_of(*left)));
  return r;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* left) {
  const auto real_clock_nanosleep = real(
      real_clock_nanosleep_slot, QLB_TIME64_NAME("clock_nanosleep", "__clock_nanosleep_time64"));
  if (!request || !fake.on || !(is_wall(clock) || is_monotonic(clock)))
    return real_clock_nanosleep(clock, flags, request, left);
  // An absolute time of the faked clock becomes a real span from now.
  int64_t span = ns_of(*request);
  if (flags & TIMER_ABSTIME) span -= fake_now(clock);
  if (span < 0) span = 0;
  const struct timespec scaled = timespec_of(to_real(span));
  const int r = real_clock_nanosleep(clock, 0, &scaled, left);
  if (r == EINTR && left && !(flags & TIMER_ABSTIME)) *left = timespec_of(to_fake(ns_of(*left)));
  return r;
}

int poll(struct pollfd* fds, nfds_t count, int timeout_ms) {
  return real(real_poll_slot, "poll")(fds, count, to_real_ms(timeout_ms));
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
          const sigset_t* mask) {
  const auto real_ppoll = real(real_ppoll_slot, QLB_TIME64_NAME("ppoll", "__ppoll64"));
  if (!timeout || !fake.on) return real_ppoll(fds, count, timeout, mask);
  const struct timespec scaled = timespec_of(to_real(ns_of(*timeout)));
  return real_ppoll(fds, count, &scaled, mask);
}

unsigned int sleep(unsigned int seconds) {
  const struct timespec request = timespec_of(int64_t{seconds} * kNs);
  struct timespec left {};
  if (nanosleep(&request, &left) == 0) return 0;
  return static_cast<unsigned int>(left.tv_sec + (left.tv_nsec > 0));
}

int usleep(useconds_t microseconds) {
  const struct timespec request = timespec_of(int64_t{microseconds} * 1000);
  return nanosleep(&request, nullptr);
}

}  // extern "C"
