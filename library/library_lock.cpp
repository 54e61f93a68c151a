#include "library/library_lock.hpp"

#include <fcntl.h>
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

// The lock file is the programs' own: never reached through a link. It is
// created by whoever runs first, which is always the directory's owner (see
// run_as_owner.hpp), so every node can open it.
LibraryLock::LibraryLock(const std::string& dir) {
  fd_ = open_in_data_dir(path_in(dir, kLockFileName), O_RDWR | O_CREAT, 0664, Links::kRefuse,
                         kPlaceOpenLock)
            .release();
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
