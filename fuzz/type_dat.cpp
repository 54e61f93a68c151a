// TYPE.DAT: whatever the sysop's file holds, load_subjects gives a usable
// subject table: 1 to 54 names of 1 to 16 printable characters with no
// blanks at either end, one for every line that names something, and the
// built-in list for a file that names nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/door.hpp"
#include "door/subjects.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

// load_subjects uses nothing of the run-time; every call is a harness fault.
class NoService : public qlb::DoorService {
 public:
  void door_startup() override { std::abort(); }
  void door_write_line() override { std::abort(); }
  void door_write() override { std::abort(); }
  void door_write_prompt() override { std::abort(); }
  void door_clear_screen() override { std::abort(); }
  void door_read_key() override { std::abort(); }
  void door_read_line() override { std::abort(); }
  void door_pause() override { std::abort(); }
  void door_more() override { std::abort(); }
  void door_delay() override { std::abort(); }
  [[noreturn]] void door_exit() override { std::abort(); }
  [[noreturn]] void door_abort() override { std::abort(); }
  double clock() override { std::abort(); }
  std::string today() override { std::abort(); }
  std::string config_value(const std::string&) override { std::abort(); }
  void local_line(const std::string&) override {}  // the warning of a file that names nothing
  void door_log(const std::string&) override {}
};

bool names_something(unsigned char c) { return c > ' ' && c != 127; }

// Lines (as getline reads them) that hold a character other than blanks and
// control bytes, at most 54.
int expected_count(const std::string& text) {
  int count = 0;
  bool named = false;
  for (size_t i = 0; i < text.size() && count < qlb::kSubjectMax; ++i) {
    if (text[i] == '\n') {
      count += named;
      named = false;
    } else {
      named = named || names_something(text[i]);
    }
  }
  return count < qlb::kSubjectMax ? count + named : count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qlb::fuzz::ScratchDir dir;
  qlb::fuzz::write_file(dir.file("TYPE.DAT"), data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);

  NoService service;
  qlb::Door d(service, dir.data());
  d.subject_count = -1;
  qlb::load_subjects(d);

  const int expected = expected_count(text);
  if (expected == 0) {
    FUZZ_CHECK(d.subject_count == qlb::kSubjectMax && d.subject_names[1] == "Action/Adventure",
               "a TYPE.DAT that names nothing did not give the built-in list");
    return 0;
  }
  FUZZ_CHECK(d.subject_count == expected, "subject_count %d, %d lines name a subject",
             d.subject_count, expected);
  FUZZ_CHECK(d.subject_names[0].empty(), "subject 0 is named");
  for (int i = 1; i <= qlb::kSubjectMax; ++i) {
    const std::string& name = d.subject_names[i];
    if (i > d.subject_count) {
      FUZZ_CHECK(name.empty(), "subject %d of %d is named", i, d.subject_count);
      continue;
    }
    FUZZ_CHECK(!name.empty() && name.size() <= qlb::kSubjectNameMax, "subject %d is %zu bytes", i,
               name.size());
    // A name cut at 16 characters may end in the blank where it was cut.
    FUZZ_CHECK(name.front() != ' ' && (name.back() != ' ' || name.size() == qlb::kSubjectNameMax),
               "subject %d [%s] keeps blanks", i, name.c_str());
    for (char c : name) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= ' ' && c != 127, "subject %d holds byte %d", i,
                 c);
    }
    FUZZ_CHECK(qlb::subject_name(d, i) == name, "subject_name(%d)", i);
  }
  FUZZ_CHECK(qlb::subject_name(d, d.subject_count + 1).empty(), "a name past the count");
  return 0;
}
