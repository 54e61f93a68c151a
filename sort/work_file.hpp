// A work file of QLB-SORT, written front to back through a buffer. Throws
// FileError at the place given to the constructor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/data_dir.hpp"

namespace qlb {

class WorkFile {
 public:
  // Creates `name` in `dir` afresh: a file already under that name is
  // unlinked first, never written through (it may be a link to something
  // else). The new file takes the permission bits (without setuid, setgid
  // and sticky) and, where the system allows, the owner and group of the
  // open file `model`, so that the data file it later replaces keeps them.
  // `buffer`: the caller's `buffer_len` bytes, where the bytes of each write
  // are gathered.
  WorkFile(const DataDir& dir, const std::string& name, const File& model, int place, char* buffer,
           size_t buffer_len);

  void append(std::string_view bytes);
  // Writes out the buffer and starts the disk write without waiting for it.
  void start_writeback();
  // Writes out the buffer, fsyncs and closes; only then is the file complete.
  void finish();

 private:
  void flush();

  std::string path_;  // for messages
  int place_;
  File file_;
  int64_t written_ = 0;
  char* buffer_;
  size_t buffer_len_;
  size_t used_ = 0;  // bytes of the buffer filled
};

}  // namespace qlb
