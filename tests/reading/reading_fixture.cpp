/*
 * Builds the records the reading tests store, runs the door on typed keys and turns what the
 * caller received into lines that can be compared. Expected and received text meet in the same
 * form: trailing blanks are trimmed from the lines of page() and screens(), and centred() indents
 * as the door does. page() and the colour lookups see the current page only, while screens()
 * rebuilds the whole session.
 */
#include "tests/reading/reading_fixture.hpp"

#include <algorithm>
#include <fstream>

#include "door/output.hpp"

namespace qlb::test {

ReviewRecord make_review(const std::string& title, const std::string& subject,
                         const std::string& type, const std::string& entry_date) {
  ReviewRecord r;
  // The tests look for this date in the review headings.
  r[kCopyrightDate] = "05-01-1985";
  r[kTitle] = title;
  r[kSubject] = subject;
  r[kBookType] = type;
  r[kAuthors] = "Some Author";
  r[kPublisher] = "Some House";
  r[kReviewer] = "Alice Reader";
  r[kEntryDate] = entry_date;
  r[kFirstTextLine] = "Text of " + title;
  return r;
}

void Session::put_titles(int count) {
  // Title and record number agree, which listed() relies on.
  for (int n = 1; n <= count; ++n) put(n, make_review("Title " + std::to_string(n)));
}

void Session::append_elsewhere(const ReviewRecord& r) {
  // Writes past the door, one record to each of the three files so that they stay in step. Each
  // stream is a temporary that closes at the end of its statement, so the bytes are in the file
  // before run() is called.
  std::ofstream(f.dir.file("REVIEW.QLD"), std::ios::binary | std::ios::app) << review_bytes(r);
  std::ofstream(f.dir.file("INDEX.QLD"), std::ios::binary | std::ios::app)
      << index_bytes(index_from_review(r));
  std::ofstream(f.dir.file("TITLE.QLD"), std::ios::binary | std::ios::app) << title_bytes(r);
}

void Session::run(Step first, const std::string& keys) {
  // The keys must be waiting before the door runs.
  caller.type(keys);
  f.run(first);
}

bool Session::on_page(const std::string& text) const {
  for (const std::string& l : caller.page()) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string centred(const std::string& text) {
  // Takes the indent from the door's own function, so odd lengths round the same way.
  return std::string(centre_indent(static_cast<int>(text.size())), ' ') + text;
}

namespace {
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

std::vector<std::vector<std::string>> Session::screens() const {
  // Starts with one screen for the text before the first form feed. A form feed also ends the line
  // in progress, so a screen whose last write ended in a newline has an empty line at its end.
  std::vector<std::vector<std::string>> out(1);
  std::string line;
  std::size_t column = 0;  // a backspace moves back, the next character overwrites
  for (char c : caller.all_text) {
    if (c == '\f' || c == '\n') {
      out.back().push_back(trimmed(line));
      line.clear();
      column = 0;
      if (c == '\f') out.emplace_back();
    } else if (c == '\b') {
      // Moves without erasing: a, b, backspace, blank, backspace leaves "a ", which is trimmed to
      // "a".
      if (column > 0) --column;
    } else {
      if (column >= line.size()) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  out.back().push_back(trimmed(line));
  return out;
}

std::vector<std::string> Session::page() const {
  std::vector<std::string> out;
  for (const std::string& l : caller.page()) out.push_back(trimmed(l));
  return out;
}

int Session::colour_at(const std::string& text, std::size_t column) const {
  const auto& lines = caller.page();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The column counts from the start of the line, not of the text. The first line that contains
    // the text decides.
    if (lines[i].find(text) != std::string::npos) return caller.page_colours()[i].at(column);
  }
  ADD_FAILURE() << "not on the page: " << text;
  return -1;
}

int Session::colour_of(const std::string& text) const {
  const auto& lines = caller.page();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = lines[i].find(text);
    // Gives the colour of the first character of the text.
    if (at != std::string::npos) return caller.page_colours()[i].at(at);
  }
  ADD_FAILURE() << "not on the page: " << text;
  return -1;
}

int screens_with_line(const std::vector<std::vector<std::string>>& screens,
                      const std::string& line) {
  // Compares whole lines, and a screen counts once however often the line is on it.
  return static_cast<int>(std::count_if(screens.begin(), screens.end(), [&](const auto& s) {
    return std::find(s.begin(), s.end(), line) != s.end();
  }));
}

}  // namespace qlb::test
