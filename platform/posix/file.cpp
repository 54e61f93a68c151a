#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/data_dir.hpp"
#include "platform/file_faults.hpp"
#include "platform/posix/posix_file.hpp"

namespace qlb {

namespace {
int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

FileInfo info_from_stat(const struct stat& st) {
  FileInfo info;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  info.links = static_cast<uint64_t>(st.st_nlink);
  info.size = static_cast<int64_t>(st.st_size);
  info.owner = static_cast<uint32_t>(st.st_uid);
  info.group = static_cast<uint32_t>(st.st_gid);
  info.permissions = static_cast<uint32_t>(st.st_mode & 07777);
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.symlink = S_ISLNK(st.st_mode);
  return info;
}

File::~File() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(fd_of(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

FileInfo File::info(int place, const std::string& what) const {
  struct stat st;
  if (::fstat(fd_of(handle_), &st) != 0) throw_file_error(errno, place, what);
  return info_from_stat(st);
}

int64_t File::length(int place, const std::string& what) const { return info(place, what).size; }

size_t File::read_at(char* buf, size_t len, int64_t offset, int place,
                     const std::string& what) const {
  size_t done = 0;
  while (done < len) {
    const ssize_t got = ::pread(fd_of(handle_), buf + done, len - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_file_error(errno, place, what);
    }
    if (got == 0) break;  // end of file
    done += static_cast<size_t>(got);
  }
  return done;
}

void File::write_at(const char* buf, size_t len, int64_t offset, int place,
                    const std::string& what) {
  bool fail = false;
  const size_t keep = check_file_fault(FileOp::kWrite, len, fail, place, what);
  if (fail) {
    write_at(buf, keep, offset, place, what);
    throw_injected_fault(place, what);
  }
  size_t done = 0;
  while (done < len) {
    const ssize_t put = ::pwrite(fd_of(handle_), buf + done, len - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw_file_error(errno, place, what);
    }
    // A write that makes no progress means no room is left; a partial one
    // is continued, and the next call reports the cause (ENOSPC, EIO, ...).
    if (put == 0) throw_file_error(ENOSPC, place, what);
    done += static_cast<size_t>(put);
  }
}

bool File::append(const std::string& bytes, std::string& error) {
  ssize_t put;
  do {
    put = ::write(fd_of(handle_), bytes.data(), bytes.size());
  } while (put < 0 && errno == EINTR);  // nothing was written: try once more
  if (put == static_cast<ssize_t>(bytes.size())) return true;
  error = put < 0 ? std::strerror(errno) : "short write";
  return false;
}

void File::truncate(int64_t length, int place, const std::string& what) {
  if (::ftruncate(fd_of(handle_), static_cast<off_t>(length)) != 0) {
    throw_file_error(errno, place, what);
  }
}

void File::sync(int place, const std::string& what) {
  bool fail;
  check_file_fault(FileOp::kSync, 0, fail, place, what);
  while (::fsync(fd_of(handle_)) != 0) {
    if (errno != EINTR) throw_file_error(errno, place, what);
  }
}

void File::sync_data(int place, const std::string& what) {
  bool fail;
  check_file_fault(FileOp::kSync, 0, fail, place, what);
  while (::fdatasync(fd_of(handle_)) != 0) {
    if (errno != EINTR) throw_file_error(errno, place, what);
  }
}

void File::start_writeback() {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(fd_of(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

namespace {

// One open-file-description lock request on one byte, never waiting. A
// signal cannot hold up a request that does not wait; one that still
// reports EINTR counts as "not now", and the caller's wait goes on (or ends
// at its limit).
bool set_byte_lock(int fd, short type, int64_t byte, int place, const std::string& what) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(byte);
  fl.l_len = 1;
  fl.l_pid = 0;  // required for OFD locks
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
  throw_lock_error(errno, place, what);
}

}  // namespace

bool File::try_lock_byte(int64_t byte, LockType type, int place, const std::string& what) {
  return set_byte_lock(fd_of(handle_), type == LockType::kShared ? F_RDLCK : F_WRLCK, byte, place,
                       what);
}

void File::unlock_byte(int64_t byte, int place, const std::string& what) {
  set_byte_lock(fd_of(handle_), F_UNLCK, byte, place, what);
}

bool File::try_lock_whole(int place, const std::string& what) {
  if (::flock(fd_of(handle_), LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK || errno == EINTR) return false;
  throw_lock_error(errno, place, what);
}

void File::take_permissions_of(const File& model, int place, const std::string& what) {
  struct stat st;
  if (::fstat(fd_of(model.handle_), &st) != 0) throw_file_error(errno, place, what);
  // Only root may give a file away; anyone else keeps it as their own, as a
  // copy would.
  (void)::fchown(fd_of(handle_), st.st_uid, st.st_gid);
  if (::fchmod(fd_of(handle_), st.st_mode & 0777) != 0) throw_file_error(errno, place, what);
}

void File::set_permissions(uint32_t permissions) {
  (void)::fchmod(fd_of(handle_), static_cast<mode_t>(permissions & 0777));
}

void File::close_checked(int place, const std::string& what) {
  const int fd = fd_of(handle_);
  handle_ = -1;
  if (fd >= 0) {
    bool fail;
    try {
      check_file_fault(FileOp::kClose, 0, fail, place, what);
    } catch (...) {
      ::close(fd);  // a failed close frees the descriptor all the same
      throw;
    }
  }
  // A failed close still frees the descriptor on Linux; EINTR is not retried.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw_file_error(errno, place, what);
}

}  // namespace qlb
