#include "platform/data_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.hpp"
#include "platform/posix/data_dir_walk.hpp"
#include "platform/posix/posix_file.hpp"
#include "platform/process.hpp"

namespace qlb {

const char kPathSeparators[] = "/";

namespace {

constexpr std::intptr_t kNoHandle = -1;
// The current directory as the *at() calls take it.
constexpr std::intptr_t kCurrent = AT_FDCWD;

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

int open_flags(Access access) {
  switch (access) {
    case Access::kRead:
      return O_RDONLY;
    case Access::kReadWrite:
      return O_RDWR | O_CREAT;
    case Access::kCreateNew:
      return O_WRONLY | O_CREAT | O_EXCL;
    case Access::kAppend:
      return O_WRONLY | O_APPEND | O_CREAT;
  }
  return O_RDONLY;
}

int open_dir_at(int at, const std::string& path, int& error) {
  int fd;
  do {
    fd = ::openat(at, path.empty() ? "." : path.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return fd;
}

// Six letters and digits; uniqueness comes from O_EXCL, this only makes a
// clash unlikely.
std::string random_suffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t state = 0;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  state ^= static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 20) ^
           (static_cast<uint64_t>(::getpid()) << 40);
  std::string out;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    out += kChars[(state >> 33) % (sizeof kChars - 1)];
  }
  return out;
}

// The largest own file replaced by a copy (the lock file is a few bytes,
// the log as long as QLB.CFG lets it grow); a larger one is only narrowed.
constexpr off_t kMostReplaced = 64 * 1024 * 1024;

// Copies `name` (whose status is `st`) into a new file with its
// permissions for others taken away, and renames the copy over the name.
// False, with nothing changed, when any step fails (the file is then used
// as it is). Every program compares the lock file it locked with the one
// the name leads to (library/library_lock.hpp), so a program that had the
// old file open moves to the new one at its next lock.
bool replace_with_private_copy(int dir, const std::string& name, const struct stat& st) {
  const int from = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return false;
  struct stat now;
  if (::fstat(from, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    ::close(from);
    return false;
  }
  const mode_t mode = st.st_mode & 0770;
  std::string temp;
  int to = -1;
  for (int attempt = 0; attempt < 100 && to < 0; ++attempt) {
    temp = name + "." + random_suffix();
    to = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (to < 0 && errno != EEXIST && errno != EINTR) break;
  }
  bool ok = to >= 0;
  if (ok) {
    // The group the old file had (the BBS's), where the system allows it.
    if (st.st_gid != ::getegid()) (void)::fchown(to, static_cast<uid_t>(-1), st.st_gid);
    ok = ::fchmod(to, mode) == 0;
    char buf[65536];
    for (off_t at = 0; ok;) {
      const ssize_t n = ::pread(from, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        done += w > 0 ? w : 0;
      }
      at += n;
    }
    ok = ok && ::fsync(to) == 0;
    ok = ::close(to) == 0 && ok;
    ok = ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
    if (!ok) (void)::unlinkat(dir, temp.c_str(), 0);
  }
  ::close(from);
  return ok;
}

}  // namespace

DataDir::DataDir() : handle_(kNoHandle), error_(ENOENT) {}

DataDir::DataDir(std::intptr_t handle, int error, std::string name)
    : handle_(handle), error_(error), name_(std::move(name)) {
  struct stat st;
  if (handle_ != kNoHandle && ::fstat(fd_of(handle_), &st) == 0) info_ = info_from_stat(st);
}

DataDir DataDir::open(const std::string& path) {
  if (running_as_root()) {
    // A relative path is walked from the current directory's path from "/".
    const WalkResult w =
        walk_to_directory(path, current_directory_path(), std::nullopt, WalkEnd::kDataDir);
    DataDir dir(w.fd < 0 ? kNoHandle : w.fd, w.error, path);
    dir.real_ = w.real;
    dir.refusal_ = w.refusal;
    return dir;
  }
  int error = 0;
  const int fd = open_dir_at(AT_FDCWD, path, error);
  return DataDir(fd < 0 ? kNoHandle : fd, error, path);
}

DataDir DataDir::current() {
  DataDir dir(kCurrent, 0, ".");
  if (running_as_root()) dir.real_ = current_directory_path();
  return dir;
}

DataDir::~DataDir() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

DataDir::DataDir(DataDir&& other) noexcept
    : handle_(other.handle_),
      error_(other.error_),
      name_(std::move(other.name_)),
      real_(std::move(other.real_)),
      refusal_(std::move(other.refusal_)),
      info_(other.info_),
      pause_(std::move(other.pause_)) {
  other.handle_ = kNoHandle;
  other.error_ = ENOENT;
}

DataDir& DataDir::operator=(DataDir&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(fd_of(handle_));
    handle_ = other.handle_;
    error_ = other.error_;
    name_ = std::move(other.name_);
    real_ = std::move(other.real_);
    refusal_ = std::move(other.refusal_);
    info_ = other.info_;
    pause_ = std::move(other.pause_);
    other.handle_ = kNoHandle;
    other.error_ = ENOENT;
  }
  return *this;
}

bool DataDir::is_open() const { return handle_ != kNoHandle; }

std::string DataDir::open_error() const {
  if (!refusal_.empty()) return refusal_;
  return error_ != 0 ? std::strerror(error_) : "";
}

bool DataDir::missing() const { return error_ == ENOENT; }

std::string DataDir::shown(const std::string& file) const {
  if (name_.empty() || name_ == "." || (!file.empty() && file[0] == '/')) return file;
  if (name_.back() == '/') return name_ + file;
  return name_ + "/" + file;
}

File DataDir::open_file(const std::string& name, Access access, Links links, int place,
                        bool missing_ok) const {
  if (!is_open()) {
    if (missing_ok && error_ == ENOENT) return File();
    throw_file_error(error_, place, shown(name));
  }
  int flags = open_flags(access) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::openat(fd_of(handle_), name.c_str(), flags, static_cast<mode_t>(kNewFileMode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (missing_ok && errno == ENOENT) return File();
    // O_NOFOLLOW reports a link as ELOOP: say what it is.
    if (errno == ELOOP && links == Links::kRefuse) {
      throw FileError(kErrBadFileMode, place, shown(name) + ": is a symbolic link; refused",
                      "a symbolic link");
    }
    throw_file_error(errno, place, shown(name));
  }
  File file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw_file_error(errno, place, shown(name));
  if (!S_ISREG(st.st_mode)) {
    throw FileError(kErrBadFileMode, place, shown(name) + ": not a regular file; refused",
                    "not a regular file");
  }
  if (links == Links::kRefuse) {
    // A second name for one of the programs' own files can only have been
    // made behind their back (rotating QLB.LOG onto itself, say).
    if (st.st_nlink > 1) {
      throw FileError(kErrBadFileMode, place, shown(name) + ": has more than one link; refused",
                      "more than one link");
    }
    // Made before the programs kept others out (or by hand): a user outside
    // the owner's group must not be able to open it to lock it, nor keep
    // using a descriptor opened while that was allowed. So the file is not
    // narrowed but replaced: a private copy is renamed over the name, and
    // that older descriptor is left holding a file no program uses.
    // A file only read (a commit record) holds nothing and is only
    // narrowed.
    if ((st.st_mode & 0007) != 0 && st.st_uid == ::geteuid()) {
      const bool held = access == Access::kReadWrite || access == Access::kAppend;
      if (held && st.st_size <= kMostReplaced &&
          replace_with_private_copy(fd_of(handle_), name, st)) {
        return open_file(name, access, links, place, missing_ok);
      }
      (void)::fchmod(fd, st.st_mode & 0770);
    }
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return file;
}

File DataDir::create_temp(const std::string& prefix, std::string& temp, int place) const {
  if (!is_open()) throw_file_error(error_, place, shown(prefix + ".XXXXXX"));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + "." + random_suffix();
    const int fd = ::openat(fd_of(handle_), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                            static_cast<mode_t>(kNewFileMode));
    if (fd >= 0) {
      temp = name;
      return File(fd);
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  throw_file_error(errno, place, shown(prefix + ".XXXXXX"));
}

std::optional<FileInfo> DataDir::stat(const std::string& name, Links links) const {
  if (!is_open()) return std::nullopt;
  struct stat st;
  const int flags = links == Links::kRefuse ? AT_SYMLINK_NOFOLLOW : 0;
  if (::fstatat(fd_of(handle_), name.c_str(), &st, flags) != 0) return std::nullopt;
  return info_from_stat(st);
}

std::string DataDir::read_link(const std::string& name) const {
  if (!is_open()) return "";
  std::string target(4096, '\0');
  const ssize_t n = ::readlinkat(fd_of(handle_), name.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return "";
  target.resize(static_cast<size_t>(n));
  return target;
}

void DataDir::rename(const std::string& from, const std::string& to, int place,
                     const std::string& what) const {
  if (!is_open()) throw_file_error(error_, place, what);
  if (::renameat(fd_of(handle_), from.c_str(), fd_of(handle_), to.c_str()) != 0) {
    throw_file_error(errno, place, what);
  }
}

void DataDir::remove(const std::string& name, int place) const {
  if (!is_open()) {
    if (error_ == ENOENT) return;
    throw_file_error(error_, place, name);
  }
  if (::unlinkat(fd_of(handle_), name.c_str(), 0) != 0 && errno != ENOENT) {
    throw_file_error(errno, place, name);
  }
}

void DataDir::remove_quietly(const std::string& name) const noexcept {
  if (is_open()) (void)::unlinkat(fd_of(handle_), name.c_str(), 0);
}

std::vector<std::string> DataDir::list() const {
  std::vector<std::string> names;
  if (!is_open()) return names;
  int error = 0;
  const int fd = open_dir_at(fd_of(handle_), ".", error);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

DataDir DataDir::open_subdir(const std::string& path) const {
  if (!is_open()) return DataDir(kNoHandle, error_, shown(path));
  int error = 0;
  const int fd = open_dir_at(fd_of(handle_), path, error);
  return DataDir(fd < 0 ? kNoHandle : fd, error, shown(path));
}

DataDir DataDir::open_trusted_subdir(const std::string& path) const {
  if (!running_as_root()) return open_subdir(path);
  if (!is_open() || real_.empty()) return DataDir(kNoHandle, is_open() ? ENOENT : error_, shown(path));
  const WalkResult w = walk_to_directory(path, real_, info_.owner, WalkEnd::kPageDir);
  DataDir dir(w.fd < 0 ? kNoHandle : w.fd, w.error, shown(path));
  dir.real_ = w.real;
  dir.refusal_ = w.refusal;
  return dir;
}

void DataDir::sync(int place) const {
  const std::string what = name_.empty() ? "." : name_;
  if (!is_open()) throw_file_error(error_, place, what);
  int fd = fd_of(handle_);
  int own = -1;
  if (handle_ == kCurrent) {
    int error = 0;
    fd = own = open_dir_at(AT_FDCWD, ".", error);
    if (fd < 0) throw_file_error(error, place, what);
  }
  // Some file systems cannot fsync a directory; their renames are then as
  // durable as they get.
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const int err = errno;
  if (own >= 0) ::close(own);
  if (rc != 0 && err != EINVAL && err != EROFS) throw_file_error(err, place, what);
}

void DataDir::pause(int ms) const {
  if (pause_) {
    pause_(ms);
  } else {
    sleep_ms(ms);
  }
}

}  // namespace qlb
