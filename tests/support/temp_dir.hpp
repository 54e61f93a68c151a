// A fresh temporary directory per test, removed with everything in it, and
// whole-file helpers. Header-only, so every test program can use it.
#pragma once

#include <chrono>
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
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

class TempDir {
 public:
  TempDir() {
    // A new directory of a name nobody had (create_directory says whether
    // it made it), so two tests never share one.
    static unsigned long counter = 0;
    const auto base = std::filesystem::temp_directory_path();
    const auto seed = static_cast<unsigned long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; path_.empty(); ++attempt) {
      if (attempt == 1000) throw std::runtime_error("no temporary directory could be made");
      const auto dir = base / ("qlb-test-" + std::to_string(seed % 1000000007UL) + "-" +
                               std::to_string(++counter));
      std::error_code ec;
      if (std::filesystem::create_directory(dir, ec) && !ec) path_ = dir.string();
    }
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
