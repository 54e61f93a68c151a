/*
 * Turns settings text into a QlbConfig and checks what comes out, then checks how that config and
 * a caller's DropInfo fill the ExchangeFields. The parsing tests compare both the values kept and
 * the warnings appended to a vector, since a bad line costs a warning and leaves the setting as it
 * was. One test goes through a real file in a temporary directory. The CallerFields tests pass a
 * drop record, or null for local mode, together with a parsed config to fill_caller_fields() and
 * look at which source won.
 */
#include "text/qlb_config.hpp"

#include <gtest/gtest.h>

#include "doorkit/caller_fields.hpp"
#include "tests/doorkit/temp_dir.hpp"

namespace qlb {
namespace {

TEST(QlbConfig, ReadsKeysAndReportsBadLines) {
  const std::string text =
      "# Quilbury settings\r\n"
      "; another comment\n"
      "\n"
      "  Bulletin =  /bbs/text/qlb.ans  \n"
      "BBS_NAME=Dark Tower BBS\n"
      "sysop_name = Bob Jones\n"
      "sysop_level = 90\n"
      "colour = on\n"
      "just some words\n"
      "= value without key\n"
      "telnet = maybe\n"
      "dropfile = /bbs/node1/door32.sys\n"
      "root:$y$j9T$SecretSalt = x\n"
      "sysop_level = \x1b]0;owned\x07 and more\n";
  std::vector<std::string> warnings;
  QlbConfig cfg = QlbConfig::parse(text, "QLB.CFG", warnings);
  EXPECT_EQ(cfg.value("bulletin"), "/bbs/text/qlb.ans");
  EXPECT_EQ(cfg.value("BULLETIN"), "/bbs/text/qlb.ans");
  EXPECT_EQ(cfg.value("bbs_name"), "Dark Tower BBS");
  EXPECT_EQ(cfg.value("sysop_name"), "Bob Jones");
  EXPECT_EQ(cfg.value("dropfile"), "/bbs/node1/door32.sys");
  EXPECT_EQ(cfg.value("colour"), "") << "unknown keys are not kept";
  EXPECT_EQ(cfg.value("missing"), "");
  EXPECT_EQ(cfg.sysop_level(), 90);
  EXPECT_TRUE(cfg.telnet()) << "a bad telnet value leaves the default";
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "QLB.CFG line 8: unknown key \"colour\", ignored",
                "QLB.CFG line 9: not a \"key = value\" line, ignored",
                "QLB.CFG line 10: not a \"key = value\" line, ignored",
                "QLB.CFG line 11: telnet \"maybe\" is not yes or no, ignored",
                // What the line holds is never quoted whole.
                "QLB.CFG line 13: unknown key \"root:$y$j9t$...\", ignored",
                "QLB.CFG line 14: sysop_level \"]0;owned? an...\" is not a number, ignored",
            }));
}

TEST(QlbConfig, SwitchesAndNumbers) {
  const struct {
    const char* line;
    bool telnet;
    // nullopt means that no usable level was given; a level of 0 is a real value and must stay
    // distinct from it.
    std::optional<int> level;
    size_t warnings;
  } cases[] = {
      {"telnet = no", false, std::nullopt, 0},  {"TELNET=Off", false, std::nullopt, 0},
      {"telnet = 0", false, std::nullopt, 0},   {"telnet = YES", true, std::nullopt, 0},
      {"sysop_level = 0", true, 0, 0},          {"sysop_level = high", true, std::nullopt, 1},
      {"sysop_level =", true, std::nullopt, 1}, {"bulletin =", true, std::nullopt, 0},
  };
  // An empty value is a fault for sysop_level, which needs a number, but not for bulletin, where
  // it is the same as no value.
  for (const auto& c : cases) {
    std::vector<std::string> w;
    QlbConfig cfg = QlbConfig::parse(c.line, "QLB.CFG", w);
    EXPECT_EQ(cfg.telnet(), c.telnet) << c.line;
    EXPECT_EQ(cfg.sysop_level(), c.level) << c.line;
    EXPECT_EQ(w.size(), c.warnings) << c.line;
  }
}

// 1024 is both the limit when none is set and the fallback for a refused one. The value must be a
// positive whole number: 2048k fails on its letter, and 1048577, one KiB more than a GiB, is too
// large.
TEST(QlbConfig, LogLimitInKib) {
  const struct {
    const char* line;
    long kb;
    size_t warnings;
  } cases[] = {
      {"", 1024, 0},           {"log_max_kb = 64", 64, 0},        {"LOG_MAX_KB=1", 1, 0},
      {"log_max_kb = 0", 1024, 1}, {"log_max_kb = -5", 1024, 1}, {"log_max_kb = 2048k", 1024, 1},
      {"log_max_kb = 1048577", 1024, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> w;
    EXPECT_EQ(QlbConfig::parse(c.line, "QLB.CFG", w).log_max_kb(), c.kb) << c.line;
    EXPECT_EQ(w.size(), c.warnings) << c.line;
  }
}

TEST(QlbConfig, Charset) {
  const struct {
    const char* line;
    CharsetChoice charset;
    const char* warning;
  } cases[] = {
      {"", CharsetChoice::kAuto, nullptr},
      {"Charset = UTF8", CharsetChoice::kUtf8, nullptr},
      {"charset = cp437", CharsetChoice::kCp437, nullptr},
      {"charset = auto", CharsetChoice::kAuto, nullptr},
      {"charset = latin1", CharsetChoice::kAuto,
       "QLB.CFG line 1: charset \"latin1\" is not auto, cp437 or utf8, using auto"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> w;
    QlbConfig cfg = QlbConfig::parse(c.line, "QLB.CFG", w);
    EXPECT_EQ(cfg.charset(), c.charset) << c.line;
    // The whole vector is compared, so a surplus warning fails too. A null warning has to become
    // an empty vector, because a std::string cannot be built from a null pointer.
    EXPECT_EQ(w, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
        << c.line;
  }
}

TEST(QlbConfig, LoadsFromTheDataDirectoryInAnyCase) {
  test::TempDir dir;
  std::vector<std::string> w;
  QlbConfig none = QlbConfig::load(dir.data(), w);
  EXPECT_TRUE(w.empty()) << "a missing QLB.CFG is no fault";
  EXPECT_EQ(none.value("bulletin"), "");
  EXPECT_TRUE(none.telnet());

  dir.write("qlb.cfg", "bulletin = QLB.BUL\nnonsense\n");
  QlbConfig cfg = QlbConfig::load(dir.data(), w);
  EXPECT_EQ(cfg.value("bulletin"), "QLB.BUL");
  // Both loads append to the same vector. It was empty after the first, so this one entry comes
  // from the second, and the ASSERT keeps w[0] from reading past the end.
  ASSERT_EQ(w.size(), 1u);
  // The warning names the path with the file name as spelled on disk, here in lower case.
  EXPECT_EQ(w[0], dir.path() + "/qlb.cfg line 2: not a \"key = value\" line, ignored");
}

// ---- the fields door_startup fills ----

DropInfo caller(int security) {
  DropInfo d;
  d.caller_name = "John Q Public";
  d.security_level = security;
  d.minutes_left = 42;
  d.ansi = false;
  return d;
}

// The warnings are dropped, so a typing mistake in a test's settings would show up only as a wrong
// field.
QlbConfig config(const std::string& text) {
  std::vector<std::string> w;
  return QlbConfig::parse(text, "QLB.CFG", w);
}

// The level is a minimum: with sysop_level 100, security 99 is refused and 100 passes. Without the
// setting even 255 is not enough.
TEST(CallerFields, SysopOnlyByLevelOrLocalMode) {
  const struct {
    const char* cfg;
    int security;
    int sysop_flag;
  } cases[] = {
      {"", 255, 0},  // no sysop_level: nobody is the sysop by a guess
      {"sysop_level = 100", 99, 0},
      {"sysop_level = 100", 100, 1},
      {"sysop_level = 100", 255, 1},
  };
  for (const auto& c : cases) {
    ExchangeFields f;
    DropInfo d = caller(c.security);
    fill_caller_fields(&d, config(c.cfg), f);
    EXPECT_EQ(f.sysop_flag, c.sysop_flag) << c.cfg << " / " << c.security;
  }
  ExchangeFields local;
  // A null drop record means local mode, which makes the user the sysop with no sysop_level set.
  fill_caller_fields(nullptr, config(""), local);
  EXPECT_EQ(local.sysop_flag, 1);
}

TEST(CallerFields, NamesFromDropFileThenConfigThenDefaults) {
  ExchangeFields f;
  DropInfo d = caller(10);
  fill_caller_fields(&d, config(""), f);
  EXPECT_EQ(f.caller_name, "John Q Public");
  EXPECT_EQ(f.caller_first_name, "John");
  EXPECT_EQ(f.bbs_name, "the BBS");
  EXPECT_EQ(f.sysop_first_name + "|" + f.sysop_last_name, "The|SysOp");
  EXPECT_EQ(f.minutes_left, 42);
  EXPECT_EQ(f.colour_on, 0);
  EXPECT_EQ(f.remote_mode, 1);

  // The same f is filled again, so values from the call before must be overwritten. The sysop's
  // name splits at its first blank: "Mary Ann Lee" gives "Mary" and "Ann Lee".
  fill_caller_fields(&d, config("bbs_name = Dark Tower\nsysop_name = Mary Ann Lee\n"), f);
  EXPECT_EQ(f.bbs_name, "Dark Tower");
  EXPECT_EQ(f.sysop_first_name + "|" + f.sysop_last_name, "Mary|Ann Lee");

  d.bbs_name = "Board From Dorinfo";
  d.sysop_first_name = "Bob";
  d.sysop_last_name = "Jones";
  // Both sources now name the BBS and the sysop; the drop file's names win over the config's.
  fill_caller_fields(&d, config("bbs_name = Dark Tower\nsysop_name = Mary Lee\n"), f);
  EXPECT_EQ(f.bbs_name, "Board From Dorinfo");
  EXPECT_EQ(f.sysop_first_name + "|" + f.sysop_last_name, "Bob|Jones");
}

TEST(CallerFields, LocalModeIsTheSysopAtTheConsole) {
  ExchangeFields f;
  fill_caller_fields(nullptr, config(""), f);
  EXPECT_EQ(f.caller_name, "Sysop");
  EXPECT_EQ(f.caller_first_name, "Sysop");
  EXPECT_EQ(f.minutes_left, kLocalMinutes);
  EXPECT_EQ(f.colour_on, 1);

  // In local mode the configured sysop name serves twice, as the caller's name and as the sysop's.
  fill_caller_fields(nullptr, config("sysop_name = Bob Jones\nbbs_name = Dark Tower"), f);
  EXPECT_EQ(f.caller_name, "Bob Jones");
  EXPECT_EQ(f.caller_first_name, "Bob");
  EXPECT_EQ(f.sysop_first_name + "|" + f.sysop_last_name, "Bob|Jones");
  EXPECT_EQ(f.bbs_name, "Dark Tower");
}

}  // namespace
}  // namespace qlb
