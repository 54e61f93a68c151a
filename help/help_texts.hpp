// The help texts as data: four screens of pages, pages of paragraphs,
// paragraphs of lines, lines of coloured pieces. One function draws them
// all (help_screens.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "door/output.hpp"

namespace qlb {

// Longest help line, leading blanks included.
constexpr std::size_t kHelpLineMax = 77;
// Leading blanks of a paragraph's first line, of the first paragraph of the
// Delete A Review screen, and of every other line.
constexpr int kParagraphIndent = 5;
constexpr int kDeleteFirstIndent = 6;
constexpr int kLineIndent = 2;

// One line: its pieces written one after the other, the last ending the
// line. Pieces marked `prompt` (those naming a key or a numbered choice in
// parentheses) go out through door_write_prompt, the others through
// door_write.
struct HelpLine {
  std::vector<Piece> pieces;
  // The whole line as the caller sees it.
  std::string text() const;
  // True when any piece is a prompt piece.
  bool is_prompt() const;
};

struct Paragraph {
  std::vector<HelpLine> lines;
};

// A page: its paragraphs with an empty line between them. A page after the
// first starts on a cleared screen, below one empty line when `top_gap` is
// set; the first page starts with the screen's title instead.
struct HelpPage {
  bool top_gap = true;
  std::vector<const Paragraph*> paragraphs;
};

struct HelpScreen {
  int title_indent;   // blanks before the title: the title is not centred
  std::string title;  // "( Help Screen For ... )"
  bool title_gap;     // an empty line below the title
  std::vector<HelpPage> pages;
};

constexpr int kHelpScreenCount = 4;

// The four screens in help-menu order: Read A Review, Read Subject Reviews,
// Enter A Review, Delete A Review. Not for use during static initialisation.
const std::array<HelpScreen, kHelpScreenCount>& help_screens();

}  // namespace qlb
