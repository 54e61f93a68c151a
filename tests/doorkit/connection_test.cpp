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

namespace qlb {
namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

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
    EXPECT_THROW(for (int i = 0; i < 10; ++i) got += c.read_input(5000), CarrierLost);
    EXPECT_LT(now() - t0, 1.0);
    if (l.door_fd != slave) {
      EXPECT_EQ(got, "hi") << "data sent before the hang-up is read";
    }
    EXPECT_TRUE(c.lost());
    EXPECT_THROW(c.read_input(5000), CarrierLost);
    EXPECT_THROW(c.watch(5000), CarrierLost);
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
  EXPECT_THROW(c.read_input(0), CarrierLost);
  close(s[0]);
}

TEST_F(ConnectionTest, WatchNoticesHangUpButNotInput) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  ASSERT_EQ(write(s[1], "k", 1), 1);
  double t0 = now();
  c.watch(200);
  EXPECT_GE(now() - t0, 0.15) << "waiting input must not cut the sleep short";
  EXPECT_EQ(c.read_input(0), "k");

  close(s[1]);
  t0 = now();
  EXPECT_THROW(c.watch(5000), CarrierLost);
  EXPECT_LT(now() - t0, 1.0);
  close(s[0]);
}

// What a wait for input read itself comes out of read() in the pieces asked
// for, stays with the line when it is moved, and once it is all taken the
// line is waited on again.
TEST_F(ConnectionTest, BytesAWaitReadComeOutOfReadInPiecesAndSurviveAMove) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  ASSERT_EQ(write(s[1], "abcdef", 6), 6);
  Line first(s[0], s[0]);
  ASSERT_TRUE(first.wait(true, false, 1000).input);
  char buf[8];
  ASSERT_EQ(first.read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  Line line(std::move(first));
  EXPECT_TRUE(line.wait(true, false, 1000).input) << "four bytes are still held";
  ASSERT_EQ(line.read(buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  const double t0 = now();
  EXPECT_FALSE(line.wait(true, false, 200).input) << "nothing held and nothing sent";
  EXPECT_GE(now() - t0, 0.15);
  ASSERT_EQ(write(s[1], "g", 1), 1);
  ASSERT_TRUE(line.wait(true, false, 1000).input);
  ASSERT_EQ(line.read(buf, sizeof buf), 1);
  EXPECT_EQ(buf[0], 'g');
  close(s[0]);
  close(s[1]);
}

// An idle read sleeps for its time and no longer, then takes what comes, on
// every kind of line: one read in read(2) itself, one the BBS left
// non-blocking, and a terminal whose read returns at once with nothing
// (VMIN 0), which is no end of input.
TEST_F(ConnectionTest, IdleReadSleepsItsTimeOnEveryKindOfLine) {
  int s[2], n[2], master, slave;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, n), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios t;
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
  const struct {
    const char* what;
    int door_fd, peer_fd;
  } lines[] = {{"blocking socket", s[0], s[1]}, {"non-blocking socket", n[0], n[1]},
               {"terminal with VMIN 0", slave, master}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.what);
    Connection c(l.door_fd, l.door_fd);
    for (int round = 0; round < 2; ++round) {
      double t0 = now();
      EXPECT_EQ(c.read_input(200), "");
      EXPECT_GE(now() - t0, 0.15) << "an idle read sleeps instead of spinning";
      EXPECT_LT(now() - t0, 1.0) << "and wakes when its time is up";
    }
    std::thread typist([&] {
      usleep(50 * 1000);
      ASSERT_EQ(write(l.peer_fd, "k", 1), 1);
    });
    EXPECT_EQ(c.read_input(5000), "k");
    typist.join();
    EXPECT_FALSE(c.lost());
  }
  for (int fd : {s[0], s[1], n[0], n[1], master, slave}) close(fd);
}

TEST_F(ConnectionTest, HangUpSignalEndsABlockedReadAtOnce) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  pthread_t reader = pthread_self();
  std::thread sender([reader] {
    usleep(100 * 1000);
    pthread_kill(reader, SIGHUP);
  });
  double t0 = now();
  EXPECT_THROW(c.read_input(5000), CarrierLost);
  EXPECT_LT(now() - t0, 1.0);
  sender.join();
  close(s[0]);
  close(s[1]);
}

// A child of fork(2) has no helper thread of its parent's: its own reads
// still end when their time is up.
TEST_F(ConnectionTest, IdleReadEndsOnTimeInAForkedChild) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  EXPECT_EQ(c.read_input(50), "");  // the parent's helper runs
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(5);  // a read that never ends fails the test rather than hanging it
    Connection d(s[0], s[0]);
    const double t0 = now();
    const bool ok = d.read_input(200).empty() && now() - t0 < 1.0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  close(s[0]);
  close(s[1]);
}

// A hang-up signal taken by another thread of the process, or one that came
// just before the read began, still ends the read at once: the reading
// thread blocks SIGHUP here, so only the door's own wake-up can end it.
TEST_F(ConnectionTest, HangUpSignalTakenElsewhereEndsTheReadAtOnce) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  sigset_t hup, old;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &hup, &old), 0);
  std::thread sender([hup] {
    pthread_sigmask(SIG_UNBLOCK, &hup, nullptr);  // this thread takes it
    usleep(100 * 1000);
    kill(getpid(), SIGHUP);
  });
  double t0 = now();
  EXPECT_THROW(c.read_input(5000), CarrierLost);
  EXPECT_LT(now() - t0, 1.0);
  sender.join();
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
    EXPECT_THROW(c.read_input(5000), CarrierLost);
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
  for (int i = 0; i < 50 && c.queued() > 0; ++i) c.watch(20);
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
