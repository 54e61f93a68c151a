#include "doorkit/connection.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <thread>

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
    EXPECT_THROW(c.write_all("x"), CarrierLost);
    EXPECT_LT(now() - t0, 1.0) << "no call waits on a dead line";
    close(l.door_fd);
  }
}

TEST_F(ConnectionTest, WriteToAClosedSocketIsCarrierLoss) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  close(s[1]);
  Connection c(s[0], s[0]);
  EXPECT_THROW(c.write_all(std::string(100000, 'x')), CarrierLost);  // EPIPE, not SIGPIPE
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

TEST_F(ConnectionTest, IdleReadBlocksForTheSliceThenReturnsNothing) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  double t0 = now();
  EXPECT_EQ(c.read_input(200), "");
  EXPECT_GE(now() - t0, 0.15) << "an idle read sleeps in poll instead of spinning";
  close(s[0]);
  close(s[1]);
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

TEST_F(ConnectionTest, TermSignalBeforeAWriteIsCarrierLoss) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  Connection c(s[0], s[0]);
  raise(SIGTERM);
  EXPECT_EQ(hangup_signal(), SIGTERM);
  EXPECT_THROW(c.write_all("x"), CarrierLost);
  close(s[0]);
  close(s[1]);
}

}  // namespace
}  // namespace qlb
