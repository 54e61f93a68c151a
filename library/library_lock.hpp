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
#pragma once

#include <string>

namespace qlb {

constexpr char kLockFileName[] = "QLB.LCK";

class LibraryLock {
 public:
  explicit LibraryLock(const std::string& dir);  // opens/creates QLB.LCK
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // Non-blocking; false when another program holds it the other way.
  bool try_session_shared();
  bool try_session_exclusive();
  void release_session();

  // Blocking (the holders never wait for a caller).
  void lock_write_exclusive();
  void lock_write_shared();
  void unlock_write();

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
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
