#include "library/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "library/file_error.hpp"

namespace qlb {

std::string path_in(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::close_checked(int place, const std::string& what) {
  int fd = release();
  // A failed close still frees the descriptor on Linux; EINTR is not retried.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw_file_error(errno, place, what);
}

UniqueFd open_in_data_dir(const std::string& path, int flags, mode_t mode, Links links, int place,
                          bool missing_ok) {
  flags |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (missing_ok && errno == ENOENT) return UniqueFd();
    // O_NOFOLLOW reports a link as ELOOP: say what it is.
    if (errno == ELOOP && links == Links::kRefuse) {
      throw FileError(kErrBadFileMode, place, path + ": is a symbolic link; refused");
    }
    throw_file_error(errno, place, path);
  }
  UniqueFd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw_file_error(errno, place, path);
  if (!S_ISREG(st.st_mode)) {
    throw FileError(kErrBadFileMode, place, path + ": not a regular file; refused");
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return file;
}

UniqueFd create_temp_beside(const std::string& path, std::string& temp, int place) {
  std::string name = path + ".XXXXXX";
  int fd;
  do {
    fd = ::mkostemp(name.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_file_error(errno, place, name);
  temp = name;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0664 & ~mask);
  return UniqueFd(fd);
}

UniqueFd open_data_file(const std::string& path, int place) {
  return open_in_data_dir(path, O_RDWR | O_CREAT, 0664, Links::kFollow, place);
}

off_t file_length(int fd, int place, const std::string& what) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw_file_error(errno, place, what);
  return st.st_size;
}

size_t pread_full(int fd, char* buf, size_t len, off_t offset, int place, const std::string& what) {
  size_t done = 0;
  while (done < len) {
    ssize_t got = ::pread(fd, buf + done, len - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_file_error(errno, place, what);
    }
    if (got == 0) break;  // end of file
    done += static_cast<size_t>(got);
  }
  return done;
}

void pwrite_full(int fd, const char* buf, size_t len, off_t offset, int place,
                 const std::string& what) {
  size_t done = 0;
  while (done < len) {
    ssize_t put = ::pwrite(fd, buf + done, len - done, offset + static_cast<off_t>(done));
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

void pwrite_record(int fd, int n, const std::string& bytes, int place, const std::string& what) {
  const off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(bytes.size());
  const off_t length = file_length(fd, place, what);
  if (length < offset) {
    const std::string blanks(static_cast<size_t>(offset - length), ' ');
    pwrite_full(fd, blanks.data(), blanks.size(), length, place, what);
  }
  pwrite_full(fd, bytes.data(), bytes.size(), offset, place, what);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void sync_fd(int fd, int place, const std::string& what) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) throw_file_error(errno, place, what);
  }
}

void sync_data(int fd, int place, const std::string& what) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) throw_file_error(errno, place, what);
  }
}

std::string dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_dir(const std::string& dir, int place) {
  const std::string path = dir.empty() ? "." : dir;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_file_error(errno, place, path);
  UniqueFd dir_fd(fd);
  // Some file systems cannot fsync a directory; their renames are then as
  // durable as they get.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    throw_file_error(errno, place, path);
  }
}

}  // namespace qlb
