#include "tests/support/door_fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "door/subjects.hpp"

namespace qlb::test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/qlb-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(file(name), std::ios::binary | std::ios::trunc) << bytes;
}

bool TempDir::exists(const std::string& name) const {
  struct stat st;
  return ::stat(file(name).c_str(), &st) == 0;
}

DoorFixture::DoorFixture() : door(caller, dir.path()) {
  door.io.program_name = "Quilbury";
  door.io.short_name = "QLB";
  door.io.version = "4.00";
  door.io.startup_option = 1;
}

void DoorFixture::start_quietly() {
  caller.door_startup();
  door.bulletin_file_name = caller.config_value("bulletin");
  door.files.open_review_files(door.data_dir);
  load_subjects(door);
}

int DoorFixture::run(Step first) {
  try {
    run_door(door, first);
  } catch (const SessionEnded& end) {
    return end.status;
  } catch (const CarrierLost&) {
    return -1;
  }
  return -1;
}

}  // namespace qlb::test
