/*
 * Runs parse_command_line on made-up argument lists and checks the KitOptions it returns. Bad
 * arguments do not stop the parse: each adds a warning to the result and leaves the other options
 * in force.
 */
#include <gtest/gtest.h>

#include <vector>

#include "doorkit/door_kit.hpp"

namespace qlb {
namespace {

KitOptions parse(std::vector<std::string> args) {
  // The program name takes the argv[0] place. It must go in before the pointers are collected,
  // since inserting moves the strings they would point to.
  args.insert(args.begin(), "QLB");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, Options) {
  KitOptions o = parse({"-D", "/bbs/node3", "-N", "3", "-H", "9"});
  EXPECT_EQ(o.drop_path, "/bbs/node3");
  EXPECT_EQ(o.node, 3);
  EXPECT_EQ(o.socket_handle, 9);
  EXPECT_FALSE(o.local);
  EXPECT_TRUE(o.warnings.empty());

  // Lower-case letters work as well, and a value may be joined to its option.
  o = parse({"-d/bbs/DOOR32.SYS", "-n2", "-l"});
  EXPECT_EQ(o.drop_path, "/bbs/DOOR32.SYS");
  EXPECT_EQ(o.node, 2);
  EXPECT_TRUE(o.local);
  EXPECT_EQ(o.socket_handle, kNoHandle);

  EXPECT_FALSE(o.charset) << "QLB.CFG decides";
  EXPECT_EQ(parse({"-C", "UTF8"}).charset, CharsetChoice::kUtf8);
  EXPECT_EQ(parse({"-ccp437"}).charset, CharsetChoice::kCp437);

  EXPECT_TRUE(parse({"-?"}).help);
  EXPECT_TRUE(parse({"--help"}).help);
  // A handle of -1 is accepted although it looks like an option, while -7 is refused in the table
  // below.
  EXPECT_EQ(parse({"-H", "-1"}).socket_handle, -1);
}

TEST(CommandLine, BadOptionsAreReportedAndIgnored) {
  const struct {
    std::vector<std::string> args;
    const char* warning;
  } cases[] = {
      {{"-X"}, "unknown option \"-X\" ignored"},
      {{"door32.sys"}, "unknown option \"door32.sys\" ignored"},
      {{"-D"}, "option -D needs a value; ignored"},
      {{"-N", "three"}, "option -N \"three\" is not a valid number; ignored"},
      {{"-H", "-7"}, "option -H \"-7\" is not a valid number; ignored"},
      {{"-C", "latin1"}, "option -C \"latin1\" is not auto, cp437 or utf8; ignored"},
  };
  for (const auto& c : cases) {
    KitOptions o = parse(c.args);
    // Fatal, because the next line reads warnings[0].
    ASSERT_EQ(o.warnings.size(), 1u) << c.warning;
    EXPECT_EQ(o.warnings[0], c.warning);
  }
  // The unknown -Q does not swallow the -D after it, and the bad number leaves node at 0.
  KitOptions o = parse({"-Q", "-D", "x", "-N", "bad"});
  EXPECT_EQ(o.drop_path, "x") << "later options still count";
  EXPECT_EQ(o.node, 0);
  EXPECT_EQ(o.warnings.size(), 2u);
}

}  // namespace
}  // namespace qlb
