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

// A lock file replaced this many times while one program locks it is
// being replaced on purpose.
constexpr int kMostReplacements = 5;

File open_lock_file(const DataDir& dir) {
  return dir.open_file(kLockFileName, Access::kReadWrite, Links::kRefuse, kPlaceOpenLock);
}

}  // namespace

// The lock file is the programs' own: never reached through a link. It is
// created by whoever runs first, which is always the directory's owner (see
// platform/run_as_owner.hpp), so every node can open it.
LibraryLock::LibraryLock(const DataDir& dir) : dir_(dir), file_(open_lock_file(dir)) {}

bool LibraryLock::is_current() const {
  const std::optional<FileInfo> named = dir_.stat(kLockFileName, Links::kRefuse);
  return named && named->same_file(file_.info(kPlaceOpenLock, kLockFileName));
}

void LibraryLock::reopen() {
  // Closing the old file drops every lock held through it.
  file_ = File();
  session_ = Held::kNone;
  file_ = open_lock_file(dir_);
}

[[noreturn]] void LibraryLock::replaced_too_often(int place) {
  throw FileError(kErrPermission, place,
                  std::string(kLockFileName) + ": replaced again and again while it was locked");
}

bool LibraryLock::try_session(LockType type) {
  for (int round = 0; round < kMostReplacements; ++round) {
    const bool got = file_.try_lock_byte(kSessionByte, type, kPlaceSessionLock, kLockFileName);
    // Taken or refused, it counts only on the file the name leads to.
    if (is_current()) {
      if (got) session_ = type == LockType::kShared ? Held::kShared : Held::kExclusive;
      return got;
    }
    reopen();
  }
  replaced_too_often(kPlaceSessionLock);
}

bool LibraryLock::try_session_shared() { return try_session(LockType::kShared); }

bool LibraryLock::try_session_exclusive() { return try_session(LockType::kExclusive); }

void LibraryLock::release_session() {
  file_.unlock_byte(kSessionByte, kPlaceSessionLock, kLockFileName);
  session_ = Held::kNone;
}

bool LibraryLock::wait_for(int64_t byte, LockType type, int place, const char* what) {
  // The time is counted as the pauses asked for, so a wait never outlasts
  // the bound by more than the pauses' own slack, whatever the clock does.
  int waited_ms = 0;
  for (int pause_ms = 1; !file_.try_lock_byte(byte, type, place, kLockFileName);
       pause_ms = std::min(pause_ms * 2, kLongestPauseMs)) {
    // Held off on a file that was replaced: the holder holds nothing.
    if (!is_current()) return false;
    if (waited_ms >= kLockWaitSeconds * 1000) {
      throw LockTimeout(place, std::string(kLockFileName) + ": the library's " + what +
                                   " lock stayed taken by another program for " +
                                   std::to_string(kLockWaitSeconds) + " s");
    }
    dir_.pause(pause_ms);
    waited_ms += pause_ms;
  }
  return true;
}

void LibraryLock::lock_write(LockType type) {
  const Held held = session_;
  for (int round = 0; round < kMostReplacements; ++round) {
    // After a move to a new file: the session byte first, as at start.
    if (session_ != held) {
      const LockType again = held == Held::kShared ? LockType::kShared : LockType::kExclusive;
      if (!wait_for(kSessionByte, again, kPlaceSessionLock, "session")) {
        reopen();
        continue;
      }
      session_ = held;
    }
    if (wait_for(kWriteByte, type, kPlaceWriteLock, "write") && is_current()) return;
    // The file was replaced (made private by its owner) since this program
    // opened it: its locks there exclude no one. Move to the new file.
    reopen();
  }
  replaced_too_often(kPlaceWriteLock);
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
