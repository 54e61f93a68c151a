// The run-time as the program sees it, talking to a caller at the other end
// of a socket pair (the drop file names the door's end as its socket).
#include "doorkit/door_kit.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <thread>

#include "doorkit/hangup_signals.hpp"
#include "tests/doorkit/temp_dir.hpp"

namespace qlb {
namespace {

// Joins a door to a simulated caller through a socket pair: sv_[0] is the door's end, named in the
// drop file, and sv_[1] is the caller's. A test calls start() once per SetUp(), then plays the
// caller with type(), received() and hang_up().
class DoorKitTest : public ::testing::Test {
 protected:
  // The "fast" death test style forks the test where it stands, so the child of an EXPECT_EXIT
  // inherits the running door, its buffer and the socket. Tests that loop over cases call
  // TearDown() and SetUp() themselves to get a fresh pair.
  void SetUp() override {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
  }
  void TearDown() override {
    // The door goes first because it still refers to sv_[0]; sv_[1] is -1 after hang_up() and must
    // not be closed again.
    door_.reset();
    close(sv_[0]);
    if (sv_[1] >= 0) close(sv_[1]);
    clear_hangup_signal();
  }

  // Starts the run-time on a DOOR32.SYS for "John Smith" with `minutes`
  // left and the given emulation, QLB.CFG holding `cfg`. The caller's
  // character set is given as by -C (none: QLB.CFG decides).
  DoorService& start(const std::string& cfg = "", int minutes = 30, int emulation = 1,
                     std::optional<CharsetChoice> charset = CharsetChoice::kCp437) {
    // An empty cfg writes nothing, so a QLB.CFG from an earlier start() in the same test stays in
    // force; dir_ outlives TearDown().
    if (!cfg.empty()) dir_.write("QLB.CFG", cfg);
    dir_.write("DOOR32.SYS", "2\r\n" + std::to_string(sv_[0]) + "\r\n38400\r\nBBS 1.0\r\n7\r\n" +
                                 "John Smith\r\njs\r\n50\r\n" + std::to_string(minutes) + "\r\n" +
                                 std::to_string(emulation) + "\r\n1\r\n");
    KitOptions o;
    o.drop_path = dir_.path();
    o.data_dir = dir_.path();
    o.charset = charset;
    door_ = make_door_kit(o, dir_.data());
    door_->door_startup();
    return *door_;
  }

  // What the caller received within `ms` milliseconds.
  std::string received(int ms = 100) {
    // Waits up to `ms` for the first bytes, then goes on until the line has been quiet for 20 ms
    // or is closed. An empty result therefore means that nothing came in the whole first wait.
    std::string got;
    char buf[4096];
    pollfd p{sv_[1], POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      ssize_t n = read(sv_[1], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      ms = 20;
    }
    return got;
  }
  void type(const std::string& bytes) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(write(sv_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hang_up() {
    // The -1 keeps TearDown() from closing a descriptor number that may have been given out again
    // by then.
    close(sv_[1]);
    sv_[1] = -1;
  }

  // Serves as both drop file directory and data directory, so QLB.CFG, DOOR32.SYS and QLB.LOG sit
  // side by side.
  test::TempDir dir_;
  int sv_[2] = {-1, -1};
  std::unique_ptr<DoorService> door_;
};

TEST_F(DoorKitTest, StartupFillsTheFields) {
  DoorService& d = start("bbs_name = Dark Tower\nsysop_name = Bob Jones\n");
  EXPECT_EQ(d.caller_name, "John Smith");
  EXPECT_EQ(d.caller_first_name, "John");
  EXPECT_EQ(d.bbs_name, "Dark Tower");
  EXPECT_EQ(d.sysop_first_name, "Bob");
  EXPECT_EQ(d.minutes_left, 30);
  EXPECT_EQ(d.remote_mode, 1);
  EXPECT_EQ(d.colour_on, 1);
  EXPECT_EQ(d.sysop_flag, 0);
  // Keys match in any case: the file says bbs_name. A key that is not set reads as an empty
  // string.
  EXPECT_EQ(d.config_value("BBS_NAME"), "Dark Tower");
  EXPECT_EQ(d.config_value("bulletin"), "");
}

TEST_F(DoorKitTest, LogNotesTheStartAndTheProgramsEvents) {
  DoorService& d = start();
  d.door_log("end: exit");
  const std::string log = dir_.read("QLB.LOG");
  // The \1 requires the second line to carry the very tag captured from the first, so process id
  // and node must agree between the two entries.
  EXPECT_TRUE(std::regex_match(
      log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (QLB\[\d+\] node 1): start, caller John Smith, )"
                      R"(drop file \S+/DOOR32.SYS\n)"
                      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \1: end: exit\n)")))
      << log;
}

TEST_F(DoorKitTest, OutputWaitsForTheNextWaitThenLeavesTogether) {
  DoorService& d = start("telnet = no\n");
  d.door_clear_screen();
  d.out_text = "Title";
  d.centre_flag = 1;
  d.colour = 7;
  d.door_write_line();
  d.out_text = "(1) Read";
  d.door_write_prompt();
  // door_write_prompt() and the calls before it have filled a buffer; the door_read_key() below is
  // the first wait, and that is what sends it.
  EXPECT_EQ(received(50), "") << "nothing leaves before the program waits";
  type("z");
  d.door_read_key();
  // Centring counts on 80 columns: "Title" has 5 characters, and (80 - 5) / 2 gives 37 spaces. The
  // prompt starts with a bare reset because the line before it put the colour back to its default.
  EXPECT_EQ(received(),
            "\x1b[2J\x1b[H\x1b[0;1;37m" + std::string(37, ' ') + "Title\r\n" + "\x1b[0m(1) Read");
}

TEST_F(DoorKitTest, WriteConsumesFieldsAndResetsColourOnlyAfterText) {
  DoorService& d = start("telnet = no\n");
  d.out_text = "A";
  d.colour = 2;
  // The expected output at the end fixes the order of these effects: bell, colour, padding of (80
  // - 1) / 2 = 39 spaces, then the text.
  d.bell_flag = d.centre_flag = d.prompt_flag = 1;
  d.door_write();
  EXPECT_EQ(d.out_text, "");
  EXPECT_EQ(d.colour, kDefaultColour);
  EXPECT_EQ(d.bell_flag + d.centre_flag + d.prompt_flag, 0);

  // An empty write keeps the colour: the typed line is echoed in it.
  d.colour = 7;
  d.door_write();
  EXPECT_EQ(d.colour, 7);
  // The echo has to come out as 1;37, the code for colour 7, which shows that the empty write
  // above left the colour in place for door_read_line().
  type("x");
  d.door_read_line();
  EXPECT_EQ(d.key, "x");
  EXPECT_EQ(d.line_buffer, "x");
  EXPECT_EQ(received(), "\a\x1b[0;1;32m" + std::string(39, ' ') + "A" + "\x1b[0;1;37mx");
}

TEST_F(DoorKitTest, ColourOffSendsPlainText) {
  DoorService& d = start("telnet = no\n", 30, 0);
  EXPECT_EQ(d.colour_on, 0) << "ASCII emulation";
  d.out_text = "plain";
  d.colour = 3;
  d.door_write_line();
  d.door_clear_screen();
  // A delay of zero does not sleep but still counts as a wait, so it sends the buffer.
  d.delay_seconds = 0;
  d.door_delay();
  EXPECT_EQ(received(), "plain\r\n\f");
}

// ---- the caller's character set ----

const std::string kAsked = std::string(kProbe) + kProbeErase;

// Both inputs are in the socket before the door starts, so start-up finds the "x" in front of the
// cursor report ESC [ row ; column R. It has to take the report out and hand the "x" on as a
// normal key.
TEST_F(DoorKitTest, AUtf8TerminalGetsUtf8AndItsKeysTypedDuringTheProbeAreKept) {
  // The caller types "x" while the door waits; the answer: column 2.
  type("x\x1b[3;2R");
  DoorService& d = start("telnet = no\n", 30, 1, std::nullopt);
  d.door_read_key();
  EXPECT_EQ(d.key, "x");
  d.out_text = "Caf\x82";
  d.door_write();
  // A typed e acute is one character: in the line, echoed, erased.
  type("\xC3\xA9");
  // The two bytes C3 A9 become the one CP437 byte 82 in line_buffer, go back as UTF-8 in the echo,
  // and are rubbed out by a single "\b \b". Erasing per input byte would eat a column too many.
  d.door_read_line();
  EXPECT_EQ(d.line_buffer, "\x82");
  type("\x7f");
  d.door_read_line();
  EXPECT_EQ(d.line_buffer, "");
  EXPECT_EQ(received(), kAsked + "\x1b[0mCaf\xC3\xA9" + "\xC3\xA9\b \b");
  EXPECT_NE(dir_.read("QLB.LOG").find("charset utf8 (the terminal answered)\n"), std::string::npos);
}

// With no charset option and none in QLB.CFG the probe is sent, but nobody replies, so start-up
// has to give up waiting by itself. Byte 82 then passes unchanged both ways.
TEST_F(DoorKitTest, NoAnswerToTheProbeMeansCp437) {
  DoorService& d = start("telnet = no\n", 30, 1, std::nullopt);
  d.out_text = "Caf\x82";
  d.door_write();
  type("\x82");
  d.door_read_line();
  EXPECT_EQ(d.line_buffer, "\x82");
  EXPECT_EQ(received(), kAsked + "\x1b[0mCaf\x82\x82");
  EXPECT_NE(dir_.read("QLB.LOG").find("charset cp437 (no answer from the terminal)\n"),
            std::string::npos);
}

TEST_F(DoorKitTest, CommandLineCharsetOverridesQlbCfgWithoutAProbe) {
  // The option says UTF-8 and the file says CP437. The expected output begins with the colour
  // reset and not with kAsked, so no probe was sent either.
  DoorService& d = start("telnet = no\ncharset = cp437\n", 30, 1, CharsetChoice::kUtf8);
  d.out_text = "\xC4";
  d.door_write();
  d.door_clear_screen();
  d.delay_seconds = 0;
  d.door_delay();
  EXPECT_EQ(received(), "\x1b[0m\xE2\x94\x80\x1b[2J\x1b[H");
}

// The caller sends x, the three-byte telnet command FF FB 01, y and ENTER. With telnet on, the
// command vanishes and an FF in the output is doubled; with it off, FF goes out once and FB
// arrives as a key, while the FF and 01 typed add nothing to the keys.
TEST_F(DoorKitTest, TelnetOnASocketStripsCommandsAndDoublesByte255) {
  const struct {
    const char* cfg;
    std::string sent, typed_keys;
  } cases[] = {
      {"",
       "a\xff\xff"
       "b\r\n",
       "xy\r"},
      {"telnet = off\n",
       "a\xff"
       "b\r\n",
       "x\xfby\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    // dir_ is kept between the cases, so the one with the empty cfg has to run first: start()
    // would not overwrite a QLB.CFG left by the other.
    TearDown();
    SetUp();
    DoorService& d = start(c.cfg);
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // \xff escape.
    d.out_text =
        "a\xff"
        "b";
    d.door_write_line();
    type("x\xff\xfb\x01y\r");
    std::string keys;
    // Some reads may return an empty key, so the loop counts to ten instead of expecting one key
    // per byte, and cannot hang if ENTER gets lost.
    for (int i = 0; i < 10 && d.key != "\r"; ++i) {
      d.door_read_key();
      keys += d.key;
    }
    EXPECT_EQ(received(), "\x1b[0m" + c.sent);
    EXPECT_EQ(keys, c.typed_keys);
  }
}

TEST_F(DoorKitTest, ReadLineEditsAndEchoes) {
  DoorService& d = start("telnet = no\n");
  // Holds DEL on an empty line, "ab", BS, the cursor-left sequence, "c" and CR LF: seven keys in
  // all, as the LF belongs to the CR.
  type(
      "\x7f"
      "ab\x08\x1b[Dc\r\n");
  std::vector<std::string> keys;
  for (int i = 0; i < 7; ++i) {
    d.door_read_line();
    keys.push_back(d.key);
  }
  // DEL and BS both report "\b", and cursor-left reports an empty key without touching the line.
  // BS takes the "b" away, which leaves "ac".
  EXPECT_EQ(keys, (std::vector<std::string>{"\b", "a", "b", "\b", "", "c", "\r"}));
  EXPECT_EQ(d.line_buffer, "ac");
  EXPECT_EQ(received(), "\x1b[0mab\b \bc") << "BS on an empty line echoes nothing";
  // The LF is still unread at this point. The next call must skip it and return "!", or one press
  // of ENTER would count as two.
  type("!");
  d.door_read_line();
  EXPECT_EQ(d.key, "!") << "LF of CR LF is no second ENTER";
}

TEST_F(DoorKitTest, PauseAndMoreWaitForAKey) {
  DoorService& d = start("telnet = no\n");
  // An arrow key sends three bytes but has to count as one key; a rest left in the input could be
  // taken as the answer to door_more() below.
  type("\x1b[A");
  d.door_pause();
  std::string shown = received();
  EXPECT_NE(shown.find("Press any key to continue"), std::string::npos) << shown;

  type("\r");
  d.door_more();
  EXPECT_EQ(d.line_buffer, "");
  // Two keys for one door_more(): it has to pass over the BS and go on waiting until the "e"
  // comes.
  type(
      "\x08"
      "e");
  d.door_more();
  EXPECT_EQ(d.line_buffer, "E") << "answer folded to upper case; BS is no answer";
  type("n");
  d.door_more();
  EXPECT_EQ(d.line_buffer, "N");
}

TEST_F(DoorKitTest, HangUpEndsEveryWaitPromptly) {
  using Op = void (DoorService::*)();
  // Pointers to members let one loop put the same demands on the five calls that wait.
  const std::pair<const char*, Op> ops[] = {
      {"read_key", &DoorService::door_read_key}, {"read_line", &DoorService::door_read_line},
      {"pause", &DoorService::door_pause},       {"more", &DoorService::door_more},
      {"delay", &DoorService::door_delay},
  };
  for (auto [name, op] : ops) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    DoorService& d = start();
    // Far longer than the one second allowed below, so a delay that sleeps on after the hang-up is
    // caught.
    d.delay_seconds = 30;
    hang_up();
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    EXPECT_THROW((d.*op)(), CarrierLost);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    EXPECT_LT(t1.tv_sec - t0.tv_sec + (t1.tv_nsec - t0.tv_nsec) / 1e9, 1.0);
    d.out_text = "anyone?";
    // Dropped output still has to consume its fields, as out_text shows. The program can go on
    // through its normal writing code after the loss, and the next wait throws CarrierLost again.
    EXPECT_NO_THROW(d.door_write_line()) << "writes are dropped, so a save can finish";
    EXPECT_EQ(d.out_text, "");
    EXPECT_THROW(d.door_read_key(), CarrierLost) << "the loss stays";
  }
}

// A wait sleeps until the program's next step (wake_by), however far off,
// and a key ends it at once.
TEST_F(DoorKitTest, ASilentWaitSleepsUntilWakeBy) {
  DoorService& d = start("telnet = no\n");
  received();
  d.wake_by = d.clock() + 2.5;
  const double t0 = d.clock();
  // Nobody types, so the wait ends through wake_by and reports an empty key. The lower bound
  // leaves 50 ms for timer rounding.
  d.door_read_key();
  EXPECT_EQ(d.key, "");
  EXPECT_GE(d.clock() - t0, 2.45) << "woke before wake_by";
  EXPECT_LT(d.clock() - t0, 3.5);
  d.wake_by = d.clock() + 60;
  // Types from a second thread because this one is blocked in door_read_key(). With wake_by a
  // minute away, returning within a second can only be due to the key.
  std::thread caller([this] {
    usleep(100 * 1000);
    type("k");
  });
  const double t1 = d.clock();
  d.door_read_key();
  caller.join();
  EXPECT_EQ(d.key, "k");
  EXPECT_LT(d.clock() - t1, 1.0);

  // A wake_by that has passed ends one wait, at once; a program that asks
  // again without moving it is not woken again for it (no spin).
  d.wake_by = d.clock() - 1;
  const double t2 = d.clock();
  d.door_read_key();
  EXPECT_EQ(d.key, "");
  EXPECT_LT(d.clock() - t2, 0.1);
  // The past wake_by was used up by the wait above, so this one has to last until "m" arrives
  // after 300 ms. t2 was taken before both waits, hence the bound of 0.25 s.
  std::thread late_caller([this] {
    usleep(300 * 1000);
    type("m");
  });
  d.door_read_key();
  late_caller.join();
  EXPECT_EQ(d.key, "m");
  EXPECT_GE(d.clock() - t2, 0.25) << "woken again for a wake_by already passed";
}

// The UTF-8 form of a C1 control never reaches a CP437 session's terminal,
// even split between two writes; a UTF-8 session gets the characters.
TEST_F(DoorKitTest, NoC1ControlReachesTheTerminal) {
  for (const auto charset : {CharsetChoice::kCp437, CharsetChoice::kUtf8}) {
    TearDown();
    SetUp();
    // Emulation 0 keeps colour codes out of the way, so the bytes can be compared exactly.
    DoorService& d = start("telnet = no\n", 30, 0, charset);
    received();
    // C2 9B sits inside one write, while C2 at its end meets 9D at the start of the next.
    d.out_text =
        "A\xC2\x9B"
        "2J \xC2";
    d.door_write();
    d.out_text =
        "\x9D"
        "0;x\x07";
    d.door_write();
    // No key is coming; without this limit the wait that sends the output would not end by itself.
    d.wake_by = d.clock() + 0.1;
    d.door_read_key();  // a wait sends what was written
    const std::string got = received();
    if (charset == CharsetChoice::kCp437) {
      // Each byte following a C2 has become '?', including the 9D from the second write, and the
      // rest is untouched.
      EXPECT_EQ(got, "A\xC2?2J \xC2?0;x\x07");
    } else {
      // Here the bytes are CP437 characters: C2 is a box-drawing character, sent as E2 94 AC, and
      // 9B and 9D are the cent and yen signs, sent as C2 A2 and C2 A5. Those second bytes lie
      // above 9F, so no C1 control arises.
      EXPECT_EQ(got,
                "A\xE2\x94\xAC\xC2\xA2"
                "2J \xE2\x94\xAC\xC2\xA5"
                "0;x\x07");
    }
  }
}

TEST_F(DoorKitTest, ExitAfterHangUpDoesNotBlock) {
  DoorService& d = start();
  hang_up();
  EXPECT_THROW(d.door_read_key(), CarrierLost);
  d.out_text = std::string(1 << 20, 'x');  // more than any socket buffer holds
  EXPECT_NO_THROW(d.door_write());              // dropped, never blocks
  // Runs in a forked child, so the exit ends that child and not the test program. A door that
  // tried to send the megabyte to the closed line could hang here.
  EXPECT_EXIT(d.door_exit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DoorKitTest, ExitAndAbortFlushAndReportStatus) {
  DoorService& d = start("telnet = no\n");
  d.out_text = "Good-bye";
  d.door_write();
  // The child sends its copy of the buffer through the shared socket and exits. The parent's copy
  // still holds "Good-bye", because no wait has happened in the parent.
  EXPECT_EXIT(d.door_exit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(received(), "\x1b[0mGood-bye");
  d.out_text = "Error #";
  d.door_write_line();
  EXPECT_EXIT(d.door_abort(), ::testing::ExitedWithCode(kAbortStatus), "");
  // The second child inherits the unsent "Good-bye" with the error line behind it, so the caller
  // gets both. One colour reset is enough, since the colour did not change between the two writes.
  EXPECT_EQ(received(), "\x1b[0mGood-byeError #\r\n") << "child flushed its copy of the buffer";
}

TEST_F(DoorKitTest, TimeLimitIsReportedOnceThenInputGoesOn) {
  DoorService& d = start("", 0);
  EXPECT_THROW(d.door_read_key(), TimeExpired);
  EXPECT_EQ(d.minutes_left, 0);
  type("y");
  d.door_read_key();
  EXPECT_EQ(d.key, "y") << "the exit sequence can still read";
}

TEST_F(DoorKitTest, DelaySleepsAndClockAndDateWork) {
  DoorService& d = start();
  d.delay_seconds = 0.3;
  double t0 = d.clock();
  d.door_delay();
  EXPECT_GE(d.clock() - t0, 0.3);
  EXPECT_LT(d.clock() - t0, 1.0);
  int month = 0, day = 0, year = 0;
  char end = 0;
  // The %c matches only if something follows the year, which would make the count 4. Together with
  // the length of 10 this demands the form MM-DD-YYYY with leading zeros.
  EXPECT_EQ(std::sscanf(d.today().c_str(), "%2d-%2d-%4d%c", &month, &day, &year, &end), 3);
  EXPECT_EQ(d.today().size(), 10u) << d.today();
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 2000) << d.today();
}

// ---- start-up failures: one line on stderr, a distinct exit status ----

TEST_F(DoorKitTest, StartupFailuresNameTheFault) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  // The messages are used as regular expressions, against stderr and against the log, which is why
  // their brackets are escaped.
  const struct {
    const char* what;
    std::string drop_text;  // "" = no drop file given
    int handle;
    const char* message;  // on stderr, and in QLB.LOG after "cannot start: "
  } cases[] = {
      {"no drop file", "", kNoHandle, "no drop file: give -D PATH"},
      {"empty drop file", "\r\n", kNoHandle, "DOOR32.SYS: the file is empty"},
      {"garbage", "abc\ndef\n\n\n\n\n", kNoHandle, "DOOR32.SYS: line 1 \\(comm type\\)"},
      {"closed socket handle", "2\n999\n0\nB\n1\nAnn\n", kNoHandle,
       "socket handle 999 \\(from .*DOOR32.SYS\\) is not an open descriptor"},
      {"closed -H handle", "0\n-1\n0\nB\n1\nAnn\n", 998, "socket handle 998 is not an open"},
  };
  // The unknown key is harmless in itself but must still be logged when start-up fails right after
  // it.
  dir_.write("QLB.CFG", "colour = red\n");
  for (const auto& c : cases) {
    KitOptions o;
    o.data_dir = dir_.path();
    o.socket_handle = c.handle;
    if (!c.drop_text.empty()) o.drop_path = dir_.write("DOOR32.SYS", c.drop_text);
    std::unique_ptr<DoorService> d = make_door_kit(o, dir_.data());
    d->short_name = "QLB";
    // door_startup() ends the process, so it runs in a forked child; what it wrote to QLB.LOG
    // stays on disk for the parent to read.
    EXPECT_EXIT(d->door_startup(), ::testing::ExitedWithCode(kStartupFailureStatus),
                std::string("QLB: .*") + c.message)
        << c.what;
    // The log's last two lines: the bad QLB.CFG line, then why the door stopped.
    const std::string log = dir_.read("QLB.LOG");
    // The log ends in a line feed, so the search starts one character before it. For "a\nb\n", of
    // size 4, it starts at 2 and finds 1, so the last line begins at 2. The same step gives 0 for
    // the line before, because npos + 1 wraps to 0.
    const size_t last = log.rfind('\n', log.size() - 2) + 1;
    const size_t before = log.rfind('\n', last - 2) + 1;
    EXPECT_TRUE(std::regex_search(
        log.substr(before, last - before),
        std::regex(R"(^\S+ \S+ QLB\[\d+\]: warning: .*QLB.CFG line 1: unknown key "colour")")))
        << log;
    EXPECT_TRUE(std::regex_search(log.substr(last),
                                  std::regex(std::string(R"(^\S+ \S+ QLB\[\d+\]: cannot start: .*)") +
                                             c.message + ".*\n$")))
        << c.what << "\n" << log;
  }
}

// A remote caller sees the one line on the line the BBS gave the door, and
// the door waits for it to be read: until a key, or about three seconds.
TEST_F(DoorKitTest, StartupFailureStaysOnTheCallersScreen) {
  // Two pipes stand in for the BBS's line: the child reads keys from to_door and writes to
  // from_door. Pipes and a plain fork let the test watch the door while it is still waiting, which
  // EXPECT_EXIT cannot do.
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_door[0], 0);
    dup2(from_door[1], 1);
    KitOptions o;
    o.data_dir = dir_.path();
    o.drop_path = dir_.file("missing/DOOR32.SYS");
    make_door_kit(o, dir_.data())->door_startup();
    // Reached only if start-up returns. The odd status shows up in the check below, and _exit
    // keeps the child from running on into the other tests.
    _exit(99);
  }
  // The parent drops the child's ends. Otherwise its own copy of from_door[1] would keep read()
  // from seeing the end of the stream once the child is gone.
  close(to_door[0]);
  close(from_door[1]);
  std::string seen;
  char buf[512];
  pollfd p{from_door[0], POLLIN, 0};
  // The message starts with CR LF, so the search for the closing one begins at position 2. The
  // loop also ends on two seconds of silence or a closed pipe.
  while (seen.find("\r\n", 2) == std::string::npos && poll(&p, 1, 2000) > 0) {
    const ssize_t n = read(from_door[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(seen.rfind("\r\nQLB: ", 0), 0u) << seen;
  EXPECT_NE(seen.find("DOOR32.SYS: cannot be read (No such file or directory)\r\n"),
            std::string::npos)
      << seen;

  usleep(500 * 1000);
  int status = 0;
  // With WNOHANG, 0 means that the child is still running, half a second after its message was
  // read.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the door waits while the caller reads";
  ASSERT_EQ(write(to_door[1], "x", 1), 1);
  // Well before the three seconds are over.
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10 * 1000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kStartupFailureStatus)
      << "a key ends the wait";
  if (!WIFEXITED(status)) waitpid(pid, &status, 0);
  close(to_door[1]);
  close(from_door[0]);
}

// ---- stdin/stdout on a terminal: raw mode, restored on every way out ----

// Runs the run-time in local mode in a child whose stdin/stdout is a pty
// slave, then hands the parent the pty. Returns the child's pid.
pid_t run_local_child(int& master, int& slave, void (*body)(DoorService&)) {
  // The parent keeps the slave open as well, so that canonical() can still look at the terminal's
  // settings after the child has ended.
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    KitOptions o;
    o.local = true;
    // There is no such directory, so the door has to start without a QLB.CFG or a log.
    o.data_dir = "/nonexistent";
    DataDir data = DataDir::open(o.data_dir);
    std::unique_ptr<DoorService> d = make_door_kit(o, data);
    d->door_startup();
    body(*d);
    _exit(99);  // body must end the door
  }
  return pid;
}

// True while the terminal collects whole lines, the normal state; raw mode clears ICANON. Tests
// pass the slave, whose settings the child shares.
bool canonical(int fd) {
  termios t;
  tcgetattr(fd, &t);
  return (t.c_lflag & ICANON) != 0;
}

// Polls for the child's end, up to 300 times 10 ms, and returns its exit code, or -1 if a signal
// killed it.
int wait_status(pid_t pid) {
  int st = 0;
  for (int i = 0; i < 300 && waitpid(pid, &st, WNOHANG) == 0; ++i) usleep(10 * 1000);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(DoorKitTerminal, RawWhileRunningRestoredOnExitAndOnSigterm) {
  int master, slave;
  pid_t pid = run_local_child(master, slave, [](DoorService& d) {
    d.out_text = "ready";
    d.door_write();
    try {
      // Waits until SIGTERM arrives, which surfaces as CarrierLost; the handler then leaves
      // through door_exit(), hence the status 0 expected below.
      for (;;) d.door_read_key();
    } catch (const CarrierLost&) {
      d.door_exit();
    }
  });
  char buf[64];
  pollfd p{master, POLLIN, 0};
  // "ready" leaves the child with its first wait, so seeing it proves that start-up is over.
  // Checking the mode or sending the signal earlier would race with the child.
  ASSERT_GT(poll(&p, 1, 2000), 0);
  ssize_t n = read(master, buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buf, n).find("ready"), std::string::npos);
  EXPECT_FALSE(canonical(slave)) << "raw mode while the door runs";

  kill(pid, SIGTERM);
  EXPECT_EQ(wait_status(pid), 0) << "SIGTERM ends the door through door_exit";
  // Valid only after wait_status(): the settings are put back while the child is ending.
  EXPECT_TRUE(canonical(slave)) << "terminal settings restored";
  close(master);
  close(slave);
}

TEST(DoorKitTerminal, AbortRestoresTheTerminalToo) {
  int master, slave;
  pid_t pid = run_local_child(master, slave, [](DoorService& d) {
    // The short delay is a wait, so the door has run in raw mode before it aborts.
    d.delay_seconds = 0.1;
    d.door_delay();
    d.door_abort();
  });
  EXPECT_EQ(wait_status(pid), kAbortStatus);
  EXPECT_TRUE(canonical(slave));
  close(master);
  close(slave);
}

}  // namespace
}  // namespace qlb
