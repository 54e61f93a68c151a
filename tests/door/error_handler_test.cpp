// The main error handler: skip, retry and report rules.
#include <gtest/gtest.h>

#include "door/errors.hpp"
#include "tests/support/door_fixture.hpp"

namespace qlb::test {
namespace {

// Runs a guarded step that fails `failures` times with error `e`; returns the
// number of attempts made, or -1 when the call was aborted.
int attempts(DoorFixture& f, int e, int failures) {
  // Counts calls of the step, not successes: a skipped failure returns 1 although the step never
  // got through, and a retried one returns failures + 1.
  int tries = 0;
  try {
    guarded(f.door, [&] {
      ++tries;
      if (tries <= failures) throw FileError(e, 214, "test");
    });
  } catch (const SessionEnded& end) {
    // A reported error leaves guarded() as SessionEnded with status 2; -1 cannot be mistaken for a
    // count, which is at least 1 here.
    EXPECT_EQ(end.status, 2);
    return -1;
  }
  return tries;
}

TEST(MainErrorHandler, RulesByErrorAndMarker) {
  struct {
    int error, marker, failures, expected_attempts;
    const char* why;
  } cases[] = {
      {53, 53, 1, 1, "53 with marker 53: skipped"},
      {53, 0, 1, -1, "53 otherwise: reported"},
      {57, 57, 1, 1, "57 with marker 57: skipped"},
      {57, 70, 1, -1, "57 with another marker: reported"},
      {70, 70, 3, 4, "70 with marker 70: retried until it works"},
      {63, 70, 2, 3, "63 compares the marker with 70"},
      {70, 0, 1, -1, "70 without the marker: reported"},
      {61, 70, 1, -1, "disk full: always reported"},
  };
  // Each case gets a fresh fixture, because the handler changes the marker and the retry count as
  // it works.
  for (const auto& c : cases) {
    DoorFixture f;
    f.start_quietly();
    f.caller.error_marker = c.marker;
    EXPECT_EQ(attempts(f, c.error, c.failures), c.expected_attempts) << c.why;
  }
}

TEST(MainErrorHandler, RetriesWaitThreeSecondsAndStopAtFifty) {
  DoorFixture f;
  f.start_quietly();
  const double start = f.caller.clock();
  // All 50 failures are retried and the 51st attempt succeeds. The waits run on the scripted
  // clock: 50 times 3 s is 150 s.
  EXPECT_EQ(attempts(f, 70, 50), 51);
  EXPECT_DOUBLE_EQ(f.caller.clock() - start, 150);
  EXPECT_EQ(f.caller.retry_count, 50);
  // The count is not reset by the success before, so a single further failure is enough to end the
  // session.
  EXPECT_EQ(attempts(f, 70, 1), -1);  // the 51st retry over the run is reported
}

TEST(MainErrorHandler, SkipsOf57ShareTheCountWithRetries) {
  DoorFixture f;
  f.start_quietly();
  f.caller.retry_count = 9;
  f.caller.error_marker = 57;
  // The skip raises the count from 9 to 10, which is still allowed, and leaves 1 in the marker;
  // the marker must be set to 57 again or the next failure would be reported for that reason
  // instead.
  EXPECT_EQ(attempts(f, 57, 1), 1);
  EXPECT_EQ(f.caller.error_marker, 1);
  f.caller.error_marker = 57;
  EXPECT_EQ(attempts(f, 57, 1), -1);  // the 11th
}

TEST(MainErrorHandler, ReportLines) {
  DoorFixture f;
  f.start_quietly();
  f.caller.error_marker = 0;
  EXPECT_EQ(attempts(f, 61, 1), -1);
  // The three lines before the last line of the page, which is left out of the comparison.
  const std::vector<std::string> tail(f.caller.page().end() - 4, f.caller.page().end() - 1);
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "Disk is full!",
                      "Please notify SysOp: Program failure in Main Module of Quilbury.",
                      "Error # 61 in line 214.",
                  }));
  // After a report the marker holds the error number and the count is -1.
  EXPECT_EQ(f.caller.error_marker, 61);
  EXPECT_EQ(f.caller.retry_count, -1);
}

TEST(MainErrorHandler, BeforeTheRunTimeStartsTheReportIsLocal) {
  DoorFixture f;  // door_startup not called: remote_mode is 0
  EXPECT_EQ(attempts(f, 99, 1), -1);
  EXPECT_EQ(
      f.caller.local_lines,
      (std::vector<std::string>{"Unknown error.",
                                "Please notify SysOp: Program failure in Main Module of Quilbury.",
                                "Error # 99 in line 214."}));
  // Nothing may go to the caller's side here; the three report lines appear on the local screen
  // alone.
  EXPECT_TRUE(f.caller.transcript.empty());
}

}  // namespace
}  // namespace qlb::test
