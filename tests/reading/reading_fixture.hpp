// A door on a scripted caller over a temporary library, with helpers to
// fill the library and to read back the screens the caller saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_fixture.hpp"

namespace qlb::test {

// A review with the given header fields and a one-line text.
ReviewRecord make_review(const std::string& title, const std::string& subject = "7",
                         const std::string& type = "1",
                         const std::string& entry_date = "01-16-1991");

// One door session; a table test makes a fresh one per row.
struct Session {
  DoorFixture f;
  Door& door = f.door;
  ScriptedCaller& caller = f.caller;

  // Opens the library (after any TYPE.DAT the test wrote).
  void start() { f.start_quietly(); }
  // Writes record n of all three files.
  void put(int n, const ReviewRecord& r) { door.files.write_review(n, r); }
  // Records 1..count titled "Title n".
  void put_titles(int count);
  // Appends a record behind the door's back, as another node would.
  void append_elsewhere(const ReviewRecord& r);
  // Types `keys`, runs the door from `first` until the script runs out.
  void run(Step first, const std::string& keys);

  // Every screen since the start (the text between clear screens), each as
  // lines with trailing blanks removed; screens()[0] is what came before the
  // first clear.
  std::vector<std::vector<std::string>> screens() const;
  // The visible page as lines, trailing blanks removed.
  std::vector<std::string> page() const;
  // Colour of the character at `column` of the page line holding `text`.
  int colour_at(const std::string& text, std::size_t column) const;
  // Colour of the first character of `text` on the page.
  int colour_of(const std::string& text) const;
  // True when a page line holds `text`.
  bool on_page(const std::string& text) const;
};

// The number of screens whose lines include one equal to `line`.
int screens_with_line(const std::vector<std::vector<std::string>>& screens,
                      const std::string& line);
// `text` preceded by the blanks that centre it.
std::string centred(const std::string& text);
// The main menu's first item, to tell that the menu was reached.
constexpr char kMenuItem[] = "(1) Read A Review";

}  // namespace qlb::test
