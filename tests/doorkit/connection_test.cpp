#include "doorkit/connection.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

#include "door/door_service.hpp"
#include "doorkit/hangup_signals.hpp"
#include "platform/clock.hpp"
#include "platform/terminal.hpp"

namespace qlb {
namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The deadline `seconds` from now.
double in(double seconds) { return monotonic_seconds() + seconds; }

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hangup_signals();
    clear_hangup_signal();
  }
  void TearDown() override { clear_hangup_signal(); }
};

// Each way a caller's line dies ends the next read with CarrierLost, at
// once, and every later call too.
TEST_F(ConnectionTest, EveryKindOfHangUpIsCarrierLoss) {
  struct Line {
    const char* what;
    int door_fd, peer_fd;
  };
  int p[2], s[2], master, slave;
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const Line lines[] = {{"pipe EOF", p[0], p[1]},
                        {"socket peer closed", s[0], s[1]},
                        {"pty master closed", slave, master}};
  for (const Line& l : lines) {
    SCOPED_TRACE(l.what);
    Connection c(l.door_fd, l.door_fd);
    ASSERT_EQ(write(l.peer_fd, "hi", 2), 2);
    close(l.peer_fd);
    double t0 = now();
    std::string got;
    EXPECT_THROW(for (int i = 0; i < 10; ++i) got += c.read_input(in(5)), CarrierLost);
    EXPECT_LT(now() - t0, 1.0);
    if (l.door_fd != slave) {
      EXPECT_EQ(got, "hi") << "data sent before the hang-up is read";
    }
    EXPECT_TRUE(c.lost());
    EXPECT_THROW(c.read_input(in(5)), CarrierLost);
    EXPECT_THROW(c.watch(in(5)), CarrierLost);
    c.send("x");  // dropped, never waited for
    EXPECT_EQ(c.queued(), 0u);
    EXPECT_LT(now() - t0, 1.0) << "no call waits on a dead line";
    close(l.door_fd);
  }
}

TEST_F(ConnectionTest, WriteToAClosedSocketIsCarrierLoss) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  close(s[1]);
  Connection c(s[0], s[0]);
  c.send(std::string(100000, 'x'));  // EPIPE, not SIGPIPE
  EXPECT_TRUE(c.lost());
  EXPECT_THROW(c.read_input(in(0)), CarrierLost);
  close(s[0]);
}

TEST_F(ConnectionTest, WatchNoticesHangUpButNotInput) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  ASSERT_EQ(write(s[1], "k", 1), 1);
  double t0 = now();
  c.watch(in(0.2));
  EXPECT_GE(now() - t0, 0.15) << "waiting input must not cut the sleep short";
  EXPECT_EQ(c.read_input(in(0)), "k");

  close(s[1]);
  t0 = now();
  EXPECT_THROW(c.watch(in(5)), CarrierLost);
  EXPECT_LT(now() - t0, 1.0);
  close(s[0]);
}

// The socket is the BBS's too: the receive timeout that times the door's
// reads goes back as it was when the line ends.
TEST_F(ConnectionTest, TheSocketsReceiveTimeoutGoesBackAsItWas) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  const timeval set{7, 250000};
  ASSERT_EQ(setsockopt(s[0], SOL_SOCKET, SO_RCVTIMEO, &set, sizeof set), 0);
  timeval bbs{};  // as the kernel keeps it
  socklen_t bbs_size = sizeof bbs;
  ASSERT_EQ(getsockopt(s[0], SOL_SOCKET, SO_RCVTIMEO, &bbs, &bbs_size), 0);
  {
    Connection c(s[0], s[0]);
    EXPECT_EQ(c.read_input(in(0.1)), "");
    timeval during{};
    socklen_t size = sizeof during;
    ASSERT_EQ(getsockopt(s[0], SOL_SOCKET, SO_RCVTIMEO, &during, &size), 0);
    EXPECT_FALSE(during.tv_sec == bbs.tv_sec && during.tv_usec == bbs.tv_usec)
        << "the read is timed by the socket";
  }
  timeval after{};
  socklen_t size = sizeof after;
  ASSERT_EQ(getsockopt(s[0], SOL_SOCKET, SO_RCVTIMEO, &after, &size), 0);
  EXPECT_EQ(after.tv_sec, bbs.tv_sec);
  EXPECT_EQ(after.tv_usec, bbs.tv_usec);
  close(s[0]);
  close(s[1]);
}

// An idle read sleeps for its time and no longer, then takes what comes, on
// every kind of line: a socket (timed by its receive timeout), one the BBS
// left non-blocking, the door's raw terminal (timed by VTIME), a terminal
// the BBS set to return at once with nothing (VMIN 0), which is no end of
// input, and a pipe.
TEST_F(ConnectionTest, IdleReadSleepsItsTimeOnEveryKindOfLine) {
  int s[2], n[2], p[2], master, slave, raw_master, raw_slave;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, n), 0);
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&raw_master, &raw_slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(RawTerminal::enter(raw_slave));
  termios t;
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
  const struct {
    const char* what;
    int door_fd, peer_fd;
  } lines[] = {{"blocking socket", s[0], s[1]},
               {"non-blocking socket", n[0], n[1]},
               {"raw terminal", raw_slave, raw_master},
               {"terminal with VMIN 0", slave, master},
               {"pipe", p[0], p[1]}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.what);
    Connection c(l.door_fd, l.door_fd == p[0] ? s[0] : l.door_fd);
    for (int round = 0; round < 2; ++round) {
      double t0 = now();
      EXPECT_EQ(c.read_input(in(0.2)), "");
      EXPECT_GE(now() - t0, 0.15) << "an idle read sleeps instead of spinning";
      EXPECT_LT(now() - t0, 1.0) << "and wakes when its time is up";
    }
    std::thread typist([&] {
      usleep(50 * 1000);
      ASSERT_EQ(write(l.peer_fd, "k", 1), 1);
    });
    EXPECT_EQ(c.read_input(in(5)), "k");
    typist.join();
    EXPECT_FALSE(c.lost());
  }
  RawTerminal::restore();
  for (int fd : {s[0], s[1], n[0], n[1], p[0], p[1], master, slave, raw_master, raw_slave})
    close(fd);
}

// Whatever the read sleeps in, a hang-up signal ends it at once.
TEST_F(ConnectionTest, HangUpSignalEndsABlockedReadAtOnce) {
  int s[2], p[2], master, slave;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(RawTerminal::enter(slave));
  const struct {
    const char* what;
    int in_fd, out_fd;
  } lines[] = {{"socket", s[0], s[0]}, {"raw terminal", slave, slave}, {"pipe", p[0], s[0]}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.what);
    clear_hangup_signal();
    Connection c(l.in_fd, l.out_fd);
    pthread_t reader = pthread_self();
    std::thread sender([reader] {
      usleep(100 * 1000);
      pthread_kill(reader, SIGHUP);
    });
    double t0 = now();
    EXPECT_THROW(c.read_input(in(5)), CarrierLost);
    EXPECT_LT(now() - t0, 1.0);
    sender.join();
  }
  RawTerminal::restore();
  for (int fd : {s[0], s[1], p[0], p[1], master, slave}) close(fd);
}

// A child of fork(2) waits as its parent does: the wait is the reading
// thread's own (no other thread, no lock it could inherit held), so the
// child's reads end when their time is up.
TEST_F(ConnectionTest, IdleReadEndsOnTimeInAForkedChild) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  EXPECT_EQ(c.read_input(in(0.05)), "");  // the parent has waited already
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(5);  // a read that never ends fails the test rather than hanging it
    Connection d(s[0], s[0]);
    const double t0 = now();
    const bool ok = d.read_input(in(0.2)).empty() && now() - t0 < 1.0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  close(s[0]);
  close(s[1]);
}

// A hang-up signal that came before the read began, even one another thread
// of the process took, ends it at once: the read looks at the flag first.
TEST_F(ConnectionTest, HangUpSignalBeforeTheReadEndsItAtOnce) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  sigset_t hup, old;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &hup, &old), 0);
  std::thread sender([hup] {
    pthread_sigmask(SIG_UNBLOCK, &hup, nullptr);  // this thread takes it
    kill(getpid(), SIGHUP);
  });
  sender.join();
  ASSERT_EQ(hangup_signal(), SIGHUP);
  double t0 = now();
  EXPECT_THROW(c.read_input(in(5)), CarrierLost);
  EXPECT_LT(now() - t0, 1.0);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(s[0]);
  close(s[1]);
}

// A caller who stops reading: on a socket, a pty and a pipe, every send
// returns at once, a hang-up signal still ends the wait at once, the stall is
// measured, the queue stays bounded (the caller is judged gone past it), and
// the descriptor's flags, which the BBS may share, are left as they were.
TEST_F(ConnectionTest, ACallerWhoStopsReadingNeverHoldsTheDoor) {
  int p[2], s[2], master, slave;
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct Line {
    const char* what;
    int in_fd, out_fd;
  };
  const Line lines[] = {{"socket", s[0], s[0]}, {"pty", slave, slave}, {"pipe", s[0], p[1]}};
  const std::string screen(16 * 1024, 'x');
  for (const Line& l : lines) {
    SCOPED_TRACE(l.what);
    clear_hangup_signal();
    const int flags_before = fcntl(l.out_fd, F_GETFL);
    Connection c(l.in_fd, l.out_fd);
    double t0 = now();
    while (c.queued() == 0) c.send(screen);  // until the line's buffer is full
    EXPECT_LT(now() - t0, 1.0);
    EXPECT_EQ(fcntl(l.out_fd, F_GETFL), flags_before);
    usleep(200 * 1000);
    EXPECT_GE(c.stalled_seconds(), 0.15);
    // Output queued on a line that is already full is timed from then (a
    // terminal may still take a byte or two).
    Connection late(l.in_fd, l.out_fd);
    for (int i = 0; i < (1 << 17) && late.queued() == 0; ++i) late.send("y");
    EXPECT_EQ(late.queued(), 1u);
    EXPECT_LT(late.stalled_seconds(), 0.1);

    // The first SIGHUP ends a wait with output stuck.
    pthread_t self = pthread_self();
    std::thread hang_up([self] {
      usleep(100 * 1000);
      pthread_kill(self, SIGHUP);
    });
    t0 = now();
    EXPECT_THROW(c.read_input(in(5)), CarrierLost);
    EXPECT_LT(now() - t0, 1.0);
    hang_up.join();
    EXPECT_EQ(c.queued(), 0u) << "a lost line keeps no output";

    // Memory: past the bound the caller is gone and nothing more is kept.
    clear_hangup_signal();
    Connection d(l.in_fd, l.out_fd);
    t0 = now();
    for (int i = 0; i < 64 && !d.lost(); ++i) {
      d.send(screen);
      EXPECT_LE(d.queued(), Connection::kMaxQueued);
    }
    EXPECT_TRUE(d.lost());
    EXPECT_EQ(d.queued(), 0u);
    EXPECT_LT(now() - t0, 1.0);
    EXPECT_EQ(fcntl(l.out_fd, F_GETFL), flags_before);
  }
  for (int fd : {p[0], p[1], s[0], s[1], master, slave}) close(fd);
}

// A slow reader is not a stalled one: what it takes goes out while the
// door sleeps, and the stall clock starts again.
TEST_F(ConnectionTest, OutputGoesOutWhileTheDoorWaits) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  const std::string screen(16 * 1024, 'y');
  while (c.queued() == 0) c.send(screen);
  std::thread reader([&] {
    char buf[65536];
    while (read(s[1], buf, sizeof buf) > 0) {
    }
  });
  for (int i = 0; i < 50 && c.queued() > 0; ++i) c.watch(in(0.02));
  EXPECT_EQ(c.queued(), 0u);
  EXPECT_EQ(c.stalled_seconds(), 0.0);
  EXPECT_FALSE(c.lost());
  shutdown(s[0], SHUT_WR);
  reader.join();
  close(s[0]);
  close(s[1]);
}

}  // namespace
}  // namespace qlb
