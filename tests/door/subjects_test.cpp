// Subject names from TYPE.DAT or the built-in list, and the labels.
#include "door/subjects.hpp"

#include <gtest/gtest.h>

#include "tests/support/door_fixture.hpp"

namespace qlb::test {
namespace {

// Subjects are numbered from 1, so slot 0 is skipped: the copy takes slots 1 to subject_count, and
// element 0 of the result is subject 1.
std::vector<std::string> names(const Door& d) {
  return std::vector<std::string>(d.subject_names.begin() + 1,
                                  d.subject_names.begin() + 1 + d.subject_count);
}

// The row with twenty characters pins the order of trimming and cutting: the two leading blanks go
// first, then 16 characters are kept, giving "Twenty character". Cutting first would leave only
// "Twenty charact".
TEST(Subjects, TypeDatCases) {
  std::string sixty;
  for (int i = 1; i <= 60; ++i) sixty += "Name" + std::to_string(i) + "\n";
  struct {
    const char* why;
    bool present;
    std::string contents;
    int count;
    std::vector<std::string> first;
    bool warned = false;  // said to be unusable, on screen and in the log
  } cases[] = {
      {"missing: built-in list", false, "", 54, {"Action/Adventure", "Adult", "Art"}},
      {"no line at all: built-in list", true, "", 54, {"Action/Adventure"}},
      {"60 names: the first 54", true, sixty, 54, {"Name1", "Name2"}},
      {"blank lines use no number",
       true,
       "Alpha\n\n \nBeta\n\nGamma\n",
       3,
       {"Alpha", "Beta", "Gamma"}},
      {"only empty lines: built-in list", true, "\n\n  \n", 54, {"Action/Adventure"}, true},
      {"only NUL bytes: built-in list",
       true,
       std::string(40, '\0'),
       54,
       {"Action/Adventure"},
       true},
      {"cut to 16, blanks trimmed",
       true,
       "  Twenty characters!!  \r\nShort\r\n",
       2,
       {"Twenty character", "Short"}},
      {"last line without line end", true, "One\nTwo", 2, {"One", "Two"}},
  };
  for (const auto& c : cases) {
    DoorFixture f;
    // A missing file and one of zero bytes both give the built-in list silently; a file that has
    // bytes but yields no name gives it with one warning.
    if (c.present) f.dir.write("TYPE.DAT", c.contents);
    load_subjects(f.door);
    EXPECT_EQ(f.door.subject_count, c.count) << c.why;
    EXPECT_EQ(f.caller.local_lines.size(), c.warned ? 1u : 0u) << c.why;
    EXPECT_EQ(f.caller.log_lines.size(), c.warned ? 1u : 0u) << c.why;
    const auto got = names(f.door);
    // The row lists only the leading names. The bound on got.size() is needed because the count
    // check above is not fatal, so a list that came out too short still gets here.
    for (std::size_t i = 0; i < c.first.size() && i < got.size(); ++i)
      EXPECT_EQ(got[i], c.first[i]) << c.why;
  }
}

TEST(Subjects, BuiltInListIsExact) {
  DoorFixture f;
  load_subjects(f.door);
  // Fatal, because the checks below index up to slot 54.
  ASSERT_EQ(f.door.subject_count, 54);
  EXPECT_EQ(f.door.subject_names[8], "Children's");
  EXPECT_EQ(f.door.subject_names[27], "Horror");
  EXPECT_EQ(f.door.subject_names[54], "Young Adult");
  for (int i = 1; i <= 54; ++i) EXPECT_LE(f.door.subject_names[i].size(), 16u) << i;
}

TEST(Subjects, LabelsAndNames) {
  EXPECT_EQ(number_label(1), " 1");
  EXPECT_EQ(number_label(9), " 9");
  EXPECT_EQ(number_label(10), "10");
  EXPECT_EQ(number_label(54), "54");
  EXPECT_EQ(type_name(2), "Non-Fiction");
  EXPECT_EQ(type_name(0), "");
  EXPECT_EQ(type_name(4), "");
  DoorFixture f;
  // With two names, number 3 is just past the end, though the built-in list has 54.
  f.dir.write("TYPE.DAT", "A\nB\n");
  load_subjects(f.door);
  EXPECT_EQ(subject_name(f.door, 2), "B");
  EXPECT_EQ(subject_name(f.door, 3), "");  // beyond a shorter list
}

}  // namespace
}  // namespace qlb::test
