// The output sequences and the colour rules they rely on.
#include <gtest/gtest.h>

#include "door/output.hpp"
#include "tests/support/door_fixture.hpp"

namespace qlb::test {
namespace {

TEST(Output, ColourSetBeforeAnEmptyLineAppliesToTheNextText) {
  DoorFixture f;
  f.start_quietly();
  write_line(f.door, "", 2);
  centred_line(f.door, "Writing bulletin data ...");
  ASSERT_EQ(f.caller.transcript.size(), 2u);
  // The empty line sends no text that would use up colour 2, so the centred line, which names no
  // colour itself, still gets it.
  EXPECT_EQ(f.caller.transcript[1].colour, 2);
  write_line(f.door, "next");
  EXPECT_EQ(f.caller.transcript[2].colour, kDefaultColour);  // a text write resets it
}

TEST(Output, EraseHelpers) {
  DoorFixture f;
  f.start_quietly();
  f.caller.line_buffer = "abc";
  drop_last_char(f.door);
  EXPECT_EQ(f.caller.line_buffer, "ab");
  erase_input(f.door);
  EXPECT_EQ(f.caller.line_buffer, "");
  erase_input(f.door);  // empty: an empty text with the bell
  // Four writes in all: two from drop_last_char, the second with the bell, and one from each
  // erase_input. Erasing "ab" takes two backspaces, two blanks and two backspaces.
  const auto& t = f.caller.transcript;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, "\b \b");
  EXPECT_TRUE(t[1].bell);
  EXPECT_EQ(t[2].text, "\b\b  \b\b");
  EXPECT_TRUE(t[2].bell);
  EXPECT_EQ(t[3].text, "");
  EXPECT_TRUE(t[3].bell);
}

TEST(Output, CentredPiecesAndTitles) {
  DoorFixture f;
  f.start_quietly();
  centred_pieces(f.door, {{"There are no reviews for ", kDefaultColour}, {"Horror", 7}});
  EXPECT_EQ(f.caller.page()[0],
            std::string(centre_indent(31), ' ') + "There are no reviews for Horror");
  // The first piece is 25 characters long, so this is the H of "Horror": the indent comes from the
  // joined 31 characters, the colour from each piece.
  EXPECT_EQ(f.caller.page_colours()[0][centre_indent(31) + 25], 7);
  show_title(f.door, "Read A Review");
  EXPECT_EQ(f.caller.page()[0], std::string(31, ' ') + "( Read A Review )");
  EXPECT_EQ(centre_indent(33), 23);
  EXPECT_EQ(centre_indent(90), 0);
}

TEST(Output, StoredTextIsShownHarmless) {
  // Only the escape and bell bytes become question marks; the rest of the sequence stays as plain
  // text.
  EXPECT_EQ(shown("Title\x1b[2J\x07"), "Title?[2J?");
  EXPECT_EQ(shown("caf\x82 ok"), "caf\x82 ok");  // CP437 letters stay
  EXPECT_EQ(spaced_number(5), " 5");
}

}  // namespace
}  // namespace qlb::test
