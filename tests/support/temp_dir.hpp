// A fresh temporary directory per test, removed with everything in it, and
// whole-file helpers. Header-only, so every test program can use it.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/data_dir.hpp"

namespace qlb::test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// True for any kind of file, a dangling symbolic link included.
inline bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "qlb-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    data_ = DataDir::open(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The directory opened as the programs open their data directory.
  DataDir& data() { return data_; }
  const DataDir& data() const { return data_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string read(const std::string& name) const { return read_file(file(name)); }
  // Writes a file of the directory and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    write_file(file(name), bytes);
    return file(name);
  }
  bool exists(const std::string& name) const { return test::exists(file(name)); }

 private:
  std::string path_;
  DataDir data_;
};

}  // namespace qlb::test
