// A door on a scripted caller, ready for Enter A Review and Delete A Review,
// with helpers to seed reviews and to compare data files.
#pragma once

#include <functional>
#include <string>

#include "door/door.hpp"
#include "tests/support/door_fixture.hpp"
#include "tests/support/scripted_caller.hpp"

namespace qlb::test {

// `text` blank-filled (or cut) to `width`: how a field is stored.
std::string pad(const std::string& text, int width);

// A review with a title, a reviewer and the fields a search needs.
ReviewRecord make_review(const std::string& title, const std::string& reviewer,
                         const std::string& date = "01-02-2025");

// The keys of a first pass through the six header prompts.
struct Header {
  std::string copyright = "12-31-1990";
  std::string title = "The Long Road";
  std::string subject = "7";
  std::string type = "2";
  std::string authors = "Ann Author";
  std::string publisher = "Pine Press";
};
std::string header_keys(const Header& h = Header());

// Every data file of the directory, for before/after comparisons.
struct FileSet {
  std::string review, index, title, latest, bulletin;
  bool operator==(const FileSet& o) const;
};

struct EntryFixture : DoorFixture {
  EntryFixture();
  // Opens the files (with the bulletin page "BULLETIN.TXT" configured).
  void start();
  // Writes a review at record n as another program would.
  void seed(int n, const ReviewRecord& r);
  void seed_blank(int n);
  FileSet files() const;
  bool at_main_menu() const;  // the menu is the last screen drawn
};

// A scripted caller that runs `action` once, just before the key with the
// given index (counting from 0) is handed to the program: another node's
// work between two of the caller's keys.
class HookedCaller : public ScriptedCaller {
 public:
  void before_key(int index, std::function<void()> action);
  void door_read_key() override;
  void door_read_line() override;

 private:
  void maybe_run();
  void count_key();
  int keys_given_ = 0;
  int hook_index_ = -1;
  std::function<void()> action_;
};

// The same door as EntryFixture, on a HookedCaller.
struct HookedFixture {
  HookedFixture();
  TempDir dir;
  HookedCaller caller;
  Door door;
  void start();
  int run(Step first);
};

}  // namespace qlb::test
