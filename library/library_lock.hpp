// Coordination of the nodes that share one data directory, by kernel
// advisory locks on QLB.LCK beside the data files (Linux open-file-description
// locks, so closing another descriptor never drops them; they die with the
// process, so a crashed node leaves no stale lock).
//
//   session byte: every QLB holds it shared for its whole run; QLB-SORT takes
//                 it exclusive for its whole run.
//   write byte:   held exclusive while records or the bulletin are written,
//                 shared while INDEX.QLD is scanned; never held while waiting
//                 for the caller.
//
// QLB.LCK is made without permission for others (platform/data_dir.hpp), so
// only the library's users can open it to take a lock. One found open to
// others is replaced by its owner with a private copy, renamed over the
// name; so every lock taken is trusted only once the name is seen to lead to
// the file locked. A program that locked the old file moves to the new one
// at its next lock: the write byte, and its session byte first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

constexpr char kLockFileName[] = "QLB.LCK";

// The longest a program waits for a byte another program holds. The holders
// never wait for a caller: the write byte is held for milliseconds (a few
// records and their sync), so a byte still taken after this is a stuck or
// hostile holder, and the waiter gives up (LockTimeout, error 70).
constexpr int kLockWaitSeconds = 30;

class LibraryLock {
 public:
  // Opens (creates) QLB.LCK in `dir`, which must outlive the lock.
  explicit LibraryLock(const DataDir& dir);
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // Non-blocking; false when another program holds it the other way. The
  // lock is taken on the file the name leads to (a replaced file is
  // reopened).
  bool try_session_shared();
  bool try_session_exclusive();
  void release_session();

  // Wait while another program holds the write byte the other way, passing
  // the time with dir.pause() (which may throw to end the wait: the door on
  // a hang-up or at the time limit); after kLockWaitSeconds of waiting they
  // throw LockTimeout. On a file that was replaced meanwhile, the session
  // byte held is taken again on the new one first (the same bound).
  void lock_write_exclusive();
  void lock_write_shared();
  void unlock_write();

  // Passes `ms` of a wait the same way (the session byte's short waits).
  void pause(int ms) { dir_.pause(ms); }

  // QLB.LCK itself (the pending-write note lives in it): the file of the
  // last lock taken.
  File& file() { return file_; }

 private:
  enum class Held { kNone, kShared, kExclusive };

  bool try_session(LockType type);
  void lock_write(LockType type);
  // Waits for `byte` as lock_write() does; false when the file was found
  // replaced meanwhile.
  bool wait_for(int64_t byte, LockType type, int place, const char* what);
  // The name QLB.LCK still leads to the file open here.
  bool is_current() const;
  void reopen();
  [[noreturn]] static void replaced_too_often(int place);

  const DataDir& dir_;
  File file_;
  Held session_ = Held::kNone;
};

// Holds the write byte for one scope.
class WriteLockGuard {
 public:
  WriteLockGuard(LibraryLock& lock, bool exclusive);
  ~WriteLockGuard();
  WriteLockGuard(const WriteLockGuard&) = delete;
  WriteLockGuard& operator=(const WriteLockGuard&) = delete;

 private:
  LibraryLock& lock_;
};

}  // namespace qlb
