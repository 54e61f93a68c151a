// Every wait of Enter A Review and Delete A Review runs the watchdog: a
// silent caller hears four warnings and leaves through the good-bye.
#include <gtest/gtest.h>

#include "entry/delete_review.hpp"
#include "entry/edit_screen.hpp"
#include "entry/enter_review.hpp"
#include "entry/entry_prompts.hpp"
#include "entry/text_entry.hpp"
#include "tests/entry/entry_fixture.hpp"

namespace qlb::test {
namespace {

struct IdleCase {
  const char* name;
  Step::Fn first;
  std::string keys;  // typed before the silence
};

TEST(EntryIdle, SilentCallerIsWarnedThenLoggedOff) {
  const IdleCase cases[] = {
      {"copyright date", enter_review, ""},
      {"title", title_prompt, ""},
      {"type", type_prompt, ""},
      {"text line", enter_text_lines, ""},
      {"edit screen", edit_screen, ""},
      {"text-line edit", edit_screen, "10\r"},
      {"record number", delete_review, ""},
      {"confirmation", delete_review, "1\r"},
  };
  for (const IdleCase& c : cases) {
    EntryFixture f;
    f.start();
    f.seed(1, make_review("Mine", "Alice Reader"));
    f.caller.type(c.keys).idle(301);
    EXPECT_EQ(f.run(c.first), 0) << c.name;
    EXPECT_EQ(f.caller.bells, 4) << c.name;
    EXPECT_NE(f.caller.all_text.find("Good-bye"), std::string::npos) << c.name;
    EXPECT_EQ(f.dir.read("TITLE.QLD"), pad("Mine", 60)) << c.name;
  }
}

}  // namespace
}  // namespace qlb::test
