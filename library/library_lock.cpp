#include "library/library_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "library/file_error.hpp"
#include "library/file_io.hpp"

namespace qlb {

namespace {

constexpr off_t kSessionByte = 0;
constexpr off_t kWriteByte = 1;

// One open-file-description lock request on one byte. False when the byte is
// held the other way (non-blocking requests only).
bool set_lock(int fd, short type, off_t byte, bool wait, int place) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  fl.l_pid = 0;  // required for OFD locks
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
    throw_lock_error(errno, place, kLockFileName);
  }
}

}  // namespace

LibraryLock::LibraryLock(const std::string& dir) {
  fd_ = open_data_file(path_in(dir, kLockFileName), kPlaceOpenLock).release();
  give_to_directory_owner(dir);
}

// A lock file that root (QLB-SORT from root's cron) created would lock every
// door running as the BBS user out: hand it to the owner of the directory.
void LibraryLock::give_to_directory_owner(const std::string& dir) {
  struct stat file, folder;
  if (::geteuid() != 0 || ::fstat(fd_, &file) != 0 || file.st_uid != 0) return;
  if (::stat(dir.c_str(), &folder) != 0 || folder.st_uid == 0) return;
  if (::fchown(fd_, folder.st_uid, folder.st_gid) != 0) return;  // best effort
}

LibraryLock::~LibraryLock() {
  if (fd_ >= 0) ::close(fd_);  // drops every lock of this description
}

bool LibraryLock::try_session_shared() {
  return set_lock(fd_, F_RDLCK, kSessionByte, false, kPlaceSessionLock);
}

bool LibraryLock::try_session_exclusive() {
  return set_lock(fd_, F_WRLCK, kSessionByte, false, kPlaceSessionLock);
}

void LibraryLock::release_session() {
  set_lock(fd_, F_UNLCK, kSessionByte, false, kPlaceSessionLock);
}

void LibraryLock::lock_write_exclusive() {
  set_lock(fd_, F_WRLCK, kWriteByte, true, kPlaceWriteLock);
}

void LibraryLock::lock_write_shared() { set_lock(fd_, F_RDLCK, kWriteByte, true, kPlaceWriteLock); }

void LibraryLock::unlock_write() { set_lock(fd_, F_UNLCK, kWriteByte, false, kPlaceWriteLock); }

WriteLockGuard::WriteLockGuard(LibraryLock& lock, bool exclusive) : lock_(lock) {
  if (exclusive) {
    lock_.lock_write_exclusive();
  } else {
    lock_.lock_write_shared();
  }
}

WriteLockGuard::~WriteLockGuard() {
  try {
    lock_.unlock_write();
  } catch (const FileError&) {
    // Unlocking a byte cannot fail on a valid descriptor; closing it would
    // drop the lock anyway.
  }
}

}  // namespace qlb
