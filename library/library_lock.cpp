#include "library/library_lock.hpp"

#include <algorithm>

#include "library/file_error.hpp"

namespace qlb {

namespace {

constexpr int64_t kSessionByte = 0;
constexpr int64_t kWriteByte = 1;

// The first pauses are short (a writer is usually done within a
// millisecond), the later ones no longer than this.
constexpr int kLongestPauseMs = 50;

}  // namespace

// The lock file is the programs' own: never reached through a link. It is
// created by whoever runs first, which is always the directory's owner (see
// run_as_owner.hpp), so every node can open it.
LibraryLock::LibraryLock(const DataDir& dir)
    : dir_(dir),
      file_(dir.open_file(kLockFileName, Access::kReadWrite, Links::kRefuse, kPlaceOpenLock)) {}

bool LibraryLock::try_session_shared() {
  return file_.try_lock_byte(kSessionByte, LockType::kShared, kPlaceSessionLock, kLockFileName);
}

bool LibraryLock::try_session_exclusive() {
  return file_.try_lock_byte(kSessionByte, LockType::kExclusive, kPlaceSessionLock, kLockFileName);
}

void LibraryLock::release_session() {
  file_.unlock_byte(kSessionByte, kPlaceSessionLock, kLockFileName);
}

void LibraryLock::lock_write(LockType type) {
  // The time is counted as the pauses asked for, so a wait never outlasts
  // the bound by more than the pauses' own slack, whatever the clock does.
  int waited_ms = 0;
  for (int pause_ms = 1; !file_.try_lock_byte(kWriteByte, type, kPlaceWriteLock, kLockFileName);
       pause_ms = std::min(pause_ms * 2, kLongestPauseMs)) {
    if (waited_ms >= kLockWaitSeconds * 1000) {
      throw LockTimeout(kPlaceWriteLock, std::string(kLockFileName) +
                                             ": the library's write lock stayed taken by another "
                                             "program for " +
                                             std::to_string(kLockWaitSeconds) + " s");
    }
    dir_.pause(pause_ms);
    waited_ms += pause_ms;
  }
}

void LibraryLock::lock_write_exclusive() { lock_write(LockType::kExclusive); }

void LibraryLock::lock_write_shared() { lock_write(LockType::kShared); }

void LibraryLock::unlock_write() { file_.unlock_byte(kWriteByte, kPlaceWriteLock, kLockFileName); }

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
