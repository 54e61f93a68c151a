// Helpers shared by the fuzz targets: a check that stops the run whatever the
// build type, and a scratch directory that lives as long as the process.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/data_dir.hpp"

// Aborts with a message when `cond` is false; libFuzzer then saves the input.
#define FUZZ_CHECK(cond, ...)                                                         \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, __VA_ARGS__);                                              \
      std::fprintf(stderr, "\n");                                                     \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

namespace qlb::fuzz {

// A private directory under $TMPDIR (or /tmp), emptied by clear() and
// removed at exit. Plain files only: the code under test makes no others.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qlb-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
    data_ = qlb::DataDir::open(path_);
  }
  ~ScratchDir() {
    clear();
    ::rmdir(path_.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The directory opened as the programs open their data directory.
  const qlb::DataDir& data() const { return data_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void clear() const {
    DIR* dir = ::opendir(path_.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ::unlink(file(name).c_str());
    }
    ::closedir(dir);
  }

 private:
  std::string path_;
  qlb::DataDir data_;
};

// Writes `size` bytes to `path`, replacing it; aborts on failure (the
// harness, not the code under test, is broken then). The old file is removed
// first: truncating it would make ext4 flush it to disk on every run.
inline void write_file(const std::string& path, const void* data, size_t size) {
  ::unlink(path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr, "cannot create %s", path.c_str());
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size, "short write to %s", path.c_str());
  FUZZ_CHECK(std::fclose(f) == 0, "cannot close %s", path.c_str());
}

inline std::string read_file(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  std::fclose(f);
  return text;
}

}  // namespace qlb::fuzz
