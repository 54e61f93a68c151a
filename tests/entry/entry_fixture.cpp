/*
 * Sets up a door driven by a scripted caller and supplies sample reviews, typed keys and snapshots
 * of the data files. Both fixtures open the files through start_door, so start() comes before
 * seeding or running a step. The hooked caller compares its count of keys handed out with the
 * hook's index before each read, which lets a test slip work in between two chosen keys.
 */
#include "tests/entry/entry_fixture.hpp"

#include "door/main_menu.hpp"
#include "door/subjects.hpp"
#include "entry/delete_review.hpp"
#include "entry/enter_review.hpp"

namespace qlb::test {
namespace {

constexpr char kBulletinPage[] = "BULLETIN.TXT";

void start_door(Door& door, ScriptedCaller& caller) {
  caller.config["bulletin"] = kBulletinPage;
  caller.door_startup();
  door.bulletin_file_name = caller.config_value("bulletin");
  door.files.open_review_files(door.data_dir);
  load_subjects(door);
  door.operations.enter_review = enter_review;
  door.operations.delete_review = delete_review;
}

}  // namespace

std::string pad(const std::string& text, int width) {
  std::string out = text.substr(0, static_cast<size_t>(width));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

ReviewRecord make_review(const std::string& title, const std::string& reviewer,
                         const std::string& date) {
  ReviewRecord r;
  r[kCopyrightDate] = "01-01-2000";
  r[kTitle] = title;
  r[kSubject] = "5";
  r[kBookType] = "1";
  r[kAuthors] = "Some Author";
  r[kPublisher] = "Some Press";
  r[kReviewer] = reviewer;
  r[kEntryDate] = date;
  r[kFirstTextLine] = "A fine book.";
  return r;
}

// The type has no "\r" because its prompt takes a single key; the defaults give "7\r2Ann Author\r"
// in the middle.
std::string header_keys(const Header& h) {
  return h.copyright + "\r" + h.title + "\r" + h.subject + "\r" + h.type + h.authors + "\r" +
         h.publisher + "\r";
}

bool FileSet::operator==(const FileSet& o) const {
  return review == o.review && index == o.index && title == o.title && latest == o.latest &&
         bulletin == o.bulletin;
}

EntryFixture::EntryFixture() = default;

void EntryFixture::start() { start_door(door, caller); }

void EntryFixture::seed(int n, const ReviewRecord& r) { door.files.write_review(n, r); }

void EntryFixture::seed_blank(int n) { door.files.write_review(n, ReviewRecord()); }

// The reads follow the member order of FileSet, since the braces fill it by position.
FileSet EntryFixture::files() const {
  return {dir.read("REVIEW.QLD"), dir.read("INDEX.QLD"), dir.read("TITLE.QLD"),
          dir.read("LATEST.QLD"), dir.read(kBulletinPage)};
}

bool EntryFixture::at_main_menu() const {
  return caller.page_text().find("Press Choice  (1 to 7)") != std::string::npos;
}

void HookedCaller::before_key(int index, std::function<void()> action) {
  hook_index_ = index;
  action_ = std::move(action);
}

void HookedCaller::maybe_run() {
  if (action_ && keys_given_ == hook_index_) {
    // Taken out and cleared before the call, so the action runs once even if it causes another
    // read.
    auto action = std::move(action_);
    action_ = nullptr;
    action();
  }
}

void HookedCaller::count_key() {
  // A read that yields no key leaves the count alone, so the hook stays due at the same index.
  if (!key.empty()) ++keys_given_;
}

void HookedCaller::door_read_key() {
  maybe_run();
  ScriptedCaller::door_read_key();
  count_key();
}

void HookedCaller::door_read_line() {
  maybe_run();
  ScriptedCaller::door_read_line();
  count_key();
}

HookedFixture::HookedFixture() : door(caller, dir.data()) { door.io.program_name = "Quilbury"; }

void HookedFixture::start() { start_door(door, caller); }

int HookedFixture::run(Step first) {
  try {
    run_door(door, first);
  } catch (const SessionEnded& end) {
    return end.status;
  }
  // run_door returned without ending the session; -1 keeps that apart from an exit status of 0.
  return -1;
}

}  // namespace qlb::test
