// Checks over the help tables themselves: widths, indents, paragraph sizes,
// the shared paragraphs and which pieces are prompts.
#include "help/help_texts.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace qlb {
namespace {

// Lines per paragraph, for every page of every screen.
const std::vector<std::vector<std::vector<std::size_t>>> kLineCounts = {
    {{7, 5, 5}},
    {{8, 3, 5}, {5, 4, 5}},
    {{8, 8}, {4, 9, 6}, {3, 3, 9}},
    {{4, 5, 9}},
};

// For an empty or all-blank string the result is npos, which equals no indent, so such a line
// fails the indent check.
std::size_t leading_blanks(const std::string& s) { return s.find_first_not_of(' '); }

// Collects the sizes of a page's paragraphs in order and compares them as one list, so a missing,
// extra or reordered paragraph shows up as well as a changed length.
TEST(HelpTexts, ParagraphLineCounts) {
  const auto& screens = help_screens();
  for (int s = 0; s < kHelpScreenCount; ++s) {
    // Stops before kLineCounts[s][p] could be read past its end when a screen has gained a page.
    ASSERT_EQ(screens[s].pages.size(), kLineCounts[s].size()) << screens[s].title;
    for (std::size_t p = 0; p < screens[s].pages.size(); ++p) {
      std::vector<std::size_t> counts;
      for (const Paragraph* para : screens[s].pages[p].paragraphs) {
        counts.push_back(para->lines.size());
      }
      EXPECT_EQ(counts, kLineCounts[s][p]) << screens[s].title << ", page " << p + 1;
    }
  }
}

TEST(HelpTexts, LinesFitAndAreIndented) {
  const auto& screens = help_screens();
  for (int s = 0; s < kHelpScreenCount; ++s) {
    for (std::size_t p = 0; p < screens[s].pages.size(); ++p) {
      const auto& paragraphs = screens[s].pages[p].paragraphs;
      for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        // The first paragraph of the fourth screen has an indent of its own; its first line starts
        // with six blanks where other paragraphs have five.
        const bool delete_first = s == 3 && p == 0 && k == 0;
        const std::size_t first_indent = delete_first ? kDeleteFirstIndent : kParagraphIndent;
        const auto& lines = paragraphs[k]->lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          // Width and indent apply to the joined pieces, as the caller sees the line, not to a
          // single piece.
          const std::string text = lines[i].text();
          EXPECT_LE(text.size(), kHelpLineMax) << text;
          EXPECT_EQ(leading_blanks(text), i == 0 ? first_indent : std::size_t{kLineIndent}) << text;
        }
      }
    }
  }
}

// Compares addresses, not wording: a second copy of a paragraph with the same text would fail. The
// text checks that follow make sure the indices still point at the intended paragraphs.
TEST(HelpTexts, SharedParagraphsAreWrittenOnce) {
  const auto& screens = help_screens();
  const Paragraph* bulletin = screens[0].pages[0].paragraphs.back();
  const Paragraph* colour = screens[1].pages[1].paragraphs[1];
  const Paragraph* conduct = screens[2].pages[2].paragraphs.back();
  EXPECT_EQ(screens[1].pages[1].paragraphs.back(), bulletin);
  EXPECT_EQ(screens[3].pages[0].paragraphs.back(), conduct);

  EXPECT_EQ(bulletin->lines.front().text(),
            "     Your Sysop may be implementing the Quilbury Bulletin. The bulletin");
  EXPECT_EQ(colour->lines.front().text(),
            "     The program is designed for a color display. If your system cam use");
  EXPECT_EQ(conduct->lines.front().text(),
            "     It is the Sysop's task to delete those reviews that are in poor taste.");
  EXPECT_EQ(conduct->lines.back().text(), "  everyone else.");
}

// Whether a text names a key or a numbered choice in parentheses: "(" then a
// digit ("(1)", "(1 to 36)", "(1: to 22:)"), one capital and ")" ("(N)ext",
// "(Y)"), "(ENTER)" or "(ANY OTHER KEY)".
bool names_key(const std::string& t) {
  // Tries each "(" in turn, since an earlier one may name no key: "(used by PCBoard)" is passed
  // over. A "(" at the very end, as in the piece "(" before a coloured letter, leaves rest empty,
  // hence the size checks.
  for (std::size_t p = t.find('('); p != std::string::npos; p = t.find('(', p + 1)) {
    const std::string rest = t.substr(p + 1);
    if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) return true;
    if (rest.size() >= 2 && std::isupper(static_cast<unsigned char>(rest[0])) && rest[1] == ')')
      return true;
    // rfind with position 0 can match at the start alone, so this is a starts-with test.
    if (rest.rfind("ENTER)", 0) == 0 || rest.rfind("ANY OTHER KEY)", 0) == 0) return true;
  }
  return false;
}

// Holds in both directions: a piece that names a key must be a prompt, and one that names none
// must not be. "  are (1)=Fiction, (2)=" is a prompt, while "Non-Fiction, " after it is not. Each
// piece is judged alone, so splitting a line elsewhere can change which pieces need the flag.
TEST(HelpTexts, PiecesNamingAKeyAreThePromptPieces) {
  for (const HelpScreen& screen : help_screens()) {
    for (const HelpPage& page : screen.pages) {
      for (const Paragraph* para : page.paragraphs) {
        for (const HelpLine& line : para->lines) {
          for (const Piece& piece : line.pieces) {
            EXPECT_EQ(piece.prompt, names_key(piece.text)) << '"' << piece.text << '"';
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qlb
