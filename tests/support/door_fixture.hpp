// A door on a scripted caller over a fresh temporary data directory.
#pragma once

#include <string>

#include "door/door.hpp"
#include "tests/support/scripted_caller.hpp"

namespace qlb::test {

// A temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Whole file contents ("" when missing) and writing one.
  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

struct DoorFixture {
  DoorFixture();
  TempDir dir;
  ScriptedCaller caller;
  Door door;

  // Fills the caller and subject fields as start-up would, without the
  // opening screens, and opens the data files.
  void start_quietly();
  // Runs the door from `first` until the session ends; returns the exit
  // status (0 exit, 2 abort) or -1 when the caller hung up.
  int run(Step first);
};

}  // namespace qlb::test
