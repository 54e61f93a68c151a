// The help menu: its screen, the keys it ignores, and the way back to the
// main menu.
#include "help/help_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_fixture.hpp"

namespace qlb {
namespace {

using test::WriteRecord;

std::string centred(const std::string& text) {
  std::string line = std::string((80 - text.size()) / 2, ' ') + text;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

class HelpMenuTest : public ::testing::Test, protected test::DoorFixture {
 protected:
  void SetUp() override { start_quietly(); }

  const WriteRecord* find_write(const std::string& text) const {
    for (const WriteRecord& w : caller.transcript) {
      if (w.text == text) return &w;
    }
    return nullptr;
  }
};

TEST_F(HelpMenuTest, DrawsTitleFiveAlignedChoicesAndThePrompt) {
  run(help_menu);  // nothing typed: the caller hangs up while the menu waits

  const std::vector<std::string> items = {
      "(1) Help on (Read A Review)       ", "(2) Help on (Read Subject Reviews)",
      "(3) Help on (Enter A Review)      ", "(4) Help on (Delete A Review)     ",
      "(5) Return to The Main Menu       "};
  // Two empty lines, the title and a gap of two, the choices one empty line
  // apart, two empty lines, the prompt.
  std::vector<std::string> expected = {"", "", centred("( Quilbury, Help Menu )"), "", ""};
  for (const std::string& item : items) expected.insert(expected.end(), {centred(item), ""});
  expected.insert(expected.end(), {"", centred("Press Choice (1 to 5)"), ""});
  std::vector<std::string> shown(caller.page().size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i] = caller.page()[i];
    while (!shown[i].empty() && shown[i].back() == ' ') shown[i].pop_back();
  }
  EXPECT_EQ(shown, expected);

  // Every menu text is a centred prompt; the choice prompt is in colour 7.
  std::vector<std::string> prompts = items;
  prompts.push_back("( Quilbury, Help Menu )");
  prompts.push_back("Press Choice (1 to 5)");
  for (const std::string& text : prompts) {
    const WriteRecord* w = find_write(text);
    ASSERT_NE(w, nullptr) << text;
    EXPECT_EQ(w->kind, WriteRecord::kPrompt) << text;
    EXPECT_TRUE(w->centre) << text;
    EXPECT_EQ(w->colour, text == "Press Choice (1 to 5)" ? 7 : kDefaultColour) << text;
  }
}

TEST_F(HelpMenuTest, OtherKeysAreIgnoredWhileTheWatchdogRuns) {
  caller.type("0").type("6789").type("aEe").enter().idle(181).type("5");
  run(help_menu);

  // After the prompt's line end nothing is written but one warning bell,
  // until choice (5) clears the screen for the main menu.
  std::size_t i = 0;
  while (caller.transcript[i].text != "Press Choice (1 to 5)") ++i;
  std::vector<WriteRecord> between;
  for (i += 2; caller.transcript.at(i).kind != WriteRecord::kClear; ++i) {
    between.push_back(caller.transcript[i]);
  }
  ASSERT_EQ(between.size(), 1u);
  EXPECT_TRUE(between[0].bell);
  EXPECT_EQ(between[0].text, "");

  // (5) leads to the main menu.
  EXPECT_NE(caller.page_text().find("Press Choice  (1 to 7)"), std::string::npos);
  EXPECT_EQ(caller.page_text().find("( Quilbury, Help Menu )"), std::string::npos);
}

}  // namespace
}  // namespace qlb
