// The inactivity watchdog and the timed waits.
#include <gtest/gtest.h>

#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "tests/support/door_fixture.hpp"

namespace qlb::test {
namespace {

TEST(Watchdog, SilentCallerHearsFourBellsThenGoodBye) {
  DoorFixture f;
  f.start_quietly();
  f.caller.hang_up_when_done = false;
  const double start = f.caller.clock();
  EXPECT_EQ(f.run(main_menu), 0);
  ASSERT_EQ(f.caller.bell_times.size(), 4u);
  const double due[] = {180, 210, 240, 270};
  for (int i = 0; i < 4; ++i) {
    const double at = f.caller.bell_times[i] - start;
    EXPECT_GT(at, due[i]) << "warning " << i;  // strictly after, never at
    EXPECT_LT(at, due[i] + 0.5) << "warning " << i;
  }
  EXPECT_NE(f.caller.all_text.find("Good-bye"), std::string::npos);
  EXPECT_FALSE(f.caller.hung_up);
}

TEST(Watchdog, ExactlyAtTheLimitNothingHappens) {
  DoorFixture f;
  f.start_quietly();
  reset_input(f.door);
  f.caller.advance(180);
  check_idle(f.door);
  EXPECT_EQ(f.caller.bells, 0);
  f.caller.advance(0.01);
  check_idle(f.door);
  EXPECT_EQ(f.caller.bells, 1);
  f.caller.advance(120);  // 300.01 s: logged off
  EXPECT_THROW(check_idle(f.door), LeaveDoor);
}

TEST(Watchdog, OverdueWarningsComeOnePerCheck) {
  DoorFixture f;
  f.start_quietly();
  reset_input(f.door);
  f.caller.advance(275);
  check_idle(f.door);
  check_idle(f.door);
  EXPECT_EQ(f.door.idle_warnings, 2);
  EXPECT_EQ(f.caller.bells, 2);
}

// However long the door slept between two checks, a half-typed line draws
// no warning and no log-off, and asks for no wake-up.
TEST(Watchdog, PartLineTypedKeepsCallerIn) {
  DoorFixture f;
  f.start_quietly();
  reset_input(f.door);
  f.caller.line_buffer = "12";
  for (double sleep : {100.0, 181.0, 275.0, 1000.0}) {
    SCOPED_TRACE(sleep);
    f.caller.advance(sleep);
    EXPECT_NO_THROW(check_idle(f.door));
    EXPECT_EQ(f.caller.bells, 0);
    EXPECT_EQ(f.door.io.wake_by, 0) << "no watchdog step is due";
  }
  // Once the line is empty again, the silence counts from the last check.
  f.caller.line_buffer.clear();
  f.caller.advance(181);
  check_idle(f.door);
  EXPECT_EQ(f.caller.bells, 1);
}

TEST(Watchdog, AnyKeyRestartsTheTime) {
  DoorFixture f;
  f.start_quietly();
  f.caller.idle(200).type("x").idle(200).type("7y");
  f.caller.hang_up_when_done = true;
  f.run(main_menu);
  EXPECT_EQ(f.caller.bells, 2);  // one warning in each silence, none cumulated
  EXPECT_NE(f.caller.all_text.find("Are you sure"), std::string::npos);
}

TEST(Watchdog, WaitSecondsRestartsTheTime) {
  DoorFixture f;
  f.start_quietly();
  reset_input(f.door);
  f.caller.advance(170);
  const double before = f.caller.clock();
  wait_seconds(f.door, 3);
  EXPECT_GE(f.caller.clock() - before, 3);
  f.caller.advance(20);
  check_idle(f.door);
  EXPECT_EQ(f.caller.bells, 0);  // 20 s since the wait began, not 190
}

}  // namespace
}  // namespace qlb::test
