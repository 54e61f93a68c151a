// Thin wrappers over the POSIX calls the library uses: each failure becomes a
// FileError naming the step. Internal to library/ (QLB-SORT may use them too).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qlb {

// `name` inside `dir` ("" or "." give the name itself).
std::string path_in(const std::string& dir, const std::string& name);

// An owned descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release();
  // Closes now; a failing close throws at `place`.
  void close_checked(int place, const std::string& what);

 private:
  int fd_ = -1;
};

// How a file in the data directory is opened (see open_in_data_dir).
enum class Links {
  kFollow,  // a data file or page a sysop may have made a symbolic link
  kRefuse,  // the programs' own files: a link is never followed
};

// The one way a file in the data directory is opened: `flags` (O_RDONLY,
// O_RDWR, O_CREAT, O_EXCL, ...) with O_NONBLOCK and O_CLOEXEC added, so a
// FIFO planted under the name never blocks the open, and O_NOFOLLOW for
// Links::kRefuse. Then fstat: anything but a regular file is closed again
// and refused (FileError 54 naming the file), as is a symbolic link under
// kRefuse; O_NONBLOCK is then taken off again. `mode` applies when a file is
// created. A missing file with `missing_ok` gives an invalid descriptor.
UniqueFd open_in_data_dir(const std::string& path, int flags, mode_t mode, Links links, int place,
                          bool missing_ok = false);

// A new file beside `path` with a unique name, made with O_EXCL (so never a
// link or anything planted) and given the permissions of a newly made data
// file (0664 less the umask). `temp` receives its name once it exists.
UniqueFd create_temp_beside(const std::string& path, std::string& temp, int place);

// A data file, opened read-write and created (mode 0664 before the umask)
// when missing; it may be a symbolic link to a regular file.
UniqueFd open_data_file(const std::string& path, int place);
// Length of the open file in bytes.
off_t file_length(int fd, int place, const std::string& what);
// Reads up to `len` bytes at `offset`; fewer only at the end of the file.
size_t pread_full(int fd, char* buf, size_t len, off_t offset, int place, const std::string& what);
// Writes all `len` bytes at `offset`; a write that stops short is an error
// (61 when the disk is full).
void pwrite_full(int fd, const char* buf, size_t len, off_t offset, int place,
                 const std::string& what);
// Writes one record of `bytes.size()` bytes as record n (from 1). When the
// file ends before the record, the gap is filled with blanks first, so that
// records between read as blank records and never as zero bytes.
void pwrite_record(int fd, int n, const std::string& bytes, int place, const std::string& what);
// True when `path` exists (any kind of file).
bool file_exists(const std::string& path);
// The durability points of the programs, in one place. sync_fd: fsync, for
// a file whose length may have changed. sync_data: fdatasync, enough when it
// has not (the data alone reaches the disk, not the times). sync_dir: fsync
// of a directory, so names made, renamed or removed in it are durable.
void sync_fd(int fd, int place, const std::string& what);
void sync_data(int fd, int place, const std::string& what);
void sync_dir(const std::string& dir, int place);
// Directory part of `path` ("." when it has none).
std::string dir_of(const std::string& path);

}  // namespace qlb
