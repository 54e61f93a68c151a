// Replacing a file by renaming another over it, as QLB-SORT's commit and the
// bulletin page do. On Windows a file another program holds open (without
// leave to delete it) cannot be replaced: the rename tries again for about
// two seconds, then fails with the system's error.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/data_dir.hpp"
#include "platform/error.hpp"
#include "tests/support/temp_dir.hpp"

namespace qlb::test {
namespace {

// The way another program (an editor, a backup, a web server) holds a file:
// the C library's open, which lets others read and write it but not delete it.
std::unique_ptr<std::ifstream> hold(const std::string& path) {
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  EXPECT_TRUE(in->is_open());
  return in;
}

TEST(Rename, ReplacesAFileHeldOpenForAMoment) {
  TempDir dir;
  dir.write("NEW.TMP", "new");
  dir.write("OLD.QLD", "old");
  auto held = hold(dir.file("OLD.QLD"));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.reset();
  });
  EXPECT_NO_THROW(dir.data().rename("NEW.TMP", "OLD.QLD", 1, "OLD.QLD"));
  release.join();
  EXPECT_EQ(dir.read("OLD.QLD"), "new");
  EXPECT_FALSE(exists(dir.file("NEW.TMP")));
}

TEST(Rename, FileHeldThroughoutIsAnErrorOnWindowsOnly) {
  TempDir dir;
  dir.write("NEW.TMP", "new");
  dir.write("OLD.QLD", "old");
  auto held = hold(dir.file("OLD.QLD"));
#ifdef _WIN32
  const auto start = std::chrono::steady_clock::now();
  try {
    dir.data().rename("NEW.TMP", "OLD.QLD", 7, "OLD.QLD");
    ADD_FAILURE() << "replaced a file held open";
  } catch (const FileError& e) {
    EXPECT_EQ(e.number, kErrPathFileAccess);
    EXPECT_EQ(e.place, 7);
  }
  // It did try again for a while before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  held.reset();
  EXPECT_EQ(dir.read("OLD.QLD"), "old");
  EXPECT_EQ(dir.read("NEW.TMP"), "new");
#else
  // POSIX replaces the name; the holder keeps reading the old file.
  dir.data().rename("NEW.TMP", "OLD.QLD", 7, "OLD.QLD");
  std::string seen;
  std::getline(*held, seen);
  EXPECT_EQ(seen, "old");
  EXPECT_EQ(dir.read("OLD.QLD"), "new");
#endif
}

}  // namespace
}  // namespace qlb::test
