#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/data_dir.hpp"
#include "platform/file_faults.hpp"
#include "platform/win32/wide.hpp"

namespace qlb {

namespace {
HANDLE h_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED at(int64_t offset) {
  OVERLAPPED ov;
  std::memset(&ov, 0, sizeof ov);
  ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xffffffffu);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return ov;
}

// The byte whose lock stands for the whole file: far past any record, so a
// byte lock never meets it.
constexpr int64_t kWholeFileByte = int64_t{1} << 62;

// The locks each open file holds. A POSIX lock request replaces the lock the
// file holds on the byte (exclusive to shared, shared to exclusive); Windows
// stacks a second lock on it instead, so the old one is taken off first.
std::mutex g_held_mutex;
std::map<std::pair<std::intptr_t, int64_t>, LockType> g_held;

void forget_locks(std::intptr_t handle) {
  std::lock_guard<std::mutex> guard(g_held_mutex);
  for (auto it = g_held.lower_bound({handle, INT64_MIN}); it != g_held.end() && it->first.first == handle;) {
    it = g_held.erase(it);
  }
}

bool lock_one(HANDLE h, int64_t byte, LockType type, DWORD& err) {
  OVERLAPPED ov = at(byte);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (type == LockType::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (LockFileEx(h, flags, 0, 1, 0, &ov)) return true;
  err = GetLastError();
  return false;
}

// Takes every lock this handle has on the byte off; false with `err` when
// the system refuses for another reason than there being none.
bool unlock_all(HANDLE h, int64_t byte, DWORD& err) {
  for (int round = 0; round < 4; ++round) {
    OVERLAPPED ov = at(byte);
    if (UnlockFileEx(h, 0, 1, 0, &ov)) continue;
    err = GetLastError();
    // Wine says "lock violation" where Windows says "not locked".
    return err == ERROR_NOT_LOCKED || err == ERROR_LOCK_VIOLATION;
  }
  return true;
}
}  // namespace

File::~File() {
  if (handle_ >= 0) {
    forget_locks(handle_);
    CloseHandle(h_of(handle_));
  }
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) {
      forget_locks(handle_);
      CloseHandle(h_of(handle_));
    }
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

FileInfo File::info(int place, const std::string& what) const {
  bool ok = false;
  FileInfo info = info_from_handle(h_of(handle_), ok);
  if (!ok) throw_file_error(static_cast<int>(GetLastError()), place, what);
  return info;
}

int64_t File::length(int place, const std::string& what) const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h_of(handle_), &size)) {
    throw_file_error(static_cast<int>(GetLastError()), place, what);
  }
  return static_cast<int64_t>(size.QuadPart);
}

size_t File::read_at(char* buf, size_t len, int64_t offset, int place,
                     const std::string& what) const {
  size_t done = 0;
  while (done < len) {
    OVERLAPPED ov = at(offset + static_cast<int64_t>(done));
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(len - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h_of(handle_), buf + done, ask, &got, &ov)) {
      const DWORD err = GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      throw_file_error(static_cast<int>(err), place, what);
    }
    if (got == 0) break;  // end of file
    done += got;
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
    OVERLAPPED ov = at(offset + static_cast<int64_t>(done));
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(len - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h_of(handle_), buf + done, ask, &put, &ov)) {
      throw_file_error(static_cast<int>(GetLastError()), place, what);
    }
    if (put == 0) throw_file_error(ERROR_DISK_FULL, place, what);
    done += put;
  }
}

bool File::append(const std::string& bytes, std::string& error) {
  // The file was opened for appending only: the system puts each write at
  // the end, whoever else appends.
  DWORD put = 0;
  if (WriteFile(h_of(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
      put == bytes.size()) {
    return true;
  }
  error = put != bytes.size() && GetLastError() == 0 ? "short write" : error_words(GetLastError());
  return false;
}

void File::truncate(int64_t length, int place, const std::string& what) {
  FILE_END_OF_FILE_INFO eof;
  eof.EndOfFile.QuadPart = length;
  if (!SetFileInformationByHandle(h_of(handle_), FileEndOfFileInfo, &eof, sizeof eof)) {
    throw_file_error(static_cast<int>(GetLastError()), place, what);
  }
}

void File::sync(int place, const std::string& what) {
  bool fail;
  check_file_fault(FileOp::kSync, 0, fail, place, what);
  if (!FlushFileBuffers(h_of(handle_))) {
    throw_file_error(static_cast<int>(GetLastError()), place, what);
  }
}

void File::sync_data(int place, const std::string& what) { sync(place, what); }

void File::start_writeback() {}

bool File::try_lock_byte(int64_t byte, LockType type, int place, const std::string& what) {
  std::lock_guard<std::mutex> guard(g_held_mutex);
  const HANDLE h = h_of(handle_);
  const auto key = std::make_pair(handle_, byte);
  const auto held = g_held.find(key);
  std::optional<LockType> had;
  DWORD err = 0;
  if (held != g_held.end()) {
    if (held->second == type) return true;
    // Exclusive to shared without a moment unlocked (a door giving up the
    // library after a recovery must never let QLB-SORT in between): a
    // handle may take a shared lock over its own exclusive one, and an
    // unlock then takes the exclusive one off first, leaving the shared one.
    if (held->second == LockType::kExclusive && lock_one(h, byte, LockType::kShared, err)) {
      OVERLAPPED ov = at(byte);
      if (UnlockFileEx(h, 0, 1, 0, &ov)) {
        held->second = LockType::kShared;
        return true;
      }
      err = GetLastError();
      throw_lock_error(static_cast<int>(err), place, what);
    }
    had = held->second;
    g_held.erase(held);
    if (!unlock_all(h, byte, err)) throw_lock_error(static_cast<int>(err), place, what);
  }
  if (lock_one(h, byte, type, err)) {
    g_held[key] = type;
    return true;
  }
  // A change refused: keep what was held, as POSIX does (the moment between
  // is the one difference; a caller that needs the byte checks the result).
  DWORD ignored = 0;
  if (had && lock_one(h, byte, *had, ignored)) g_held[key] = *had;
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return false;
  throw_lock_error(static_cast<int>(err), place, what);
}

void File::unlock_byte(int64_t byte, int place, const std::string& what) {
  std::lock_guard<std::mutex> guard(g_held_mutex);
  g_held.erase(std::make_pair(handle_, byte));
  // A byte not locked is no error, as with POSIX locks.
  DWORD err = 0;
  if (!unlock_all(h_of(handle_), byte, err)) throw_lock_error(static_cast<int>(err), place, what);
}

bool File::try_lock_whole(int place, const std::string& what) {
  return try_lock_byte(kWholeFileByte, LockType::kExclusive, place, what);
}

// Windows files carry no mode bits: a new file gets the directory's access
// rules, which is what the sysop set for the BBS's user.
void File::take_permissions_of(const File&, int, const std::string&) {}

void File::set_permissions(uint32_t) {}

void File::close_checked(int place, const std::string& what) {
  const HANDLE h = h_of(handle_);
  if (handle_ >= 0) forget_locks(handle_);
  handle_ = -1;
  if (h != INVALID_HANDLE_VALUE) {
    bool fail;
    try {
      check_file_fault(FileOp::kClose, 0, fail, place, what);
    } catch (...) {
      CloseHandle(h);  // a failed close frees the handle all the same
      throw;
    }
  }
  if (h != INVALID_HANDLE_VALUE && !CloseHandle(h)) {
    throw_file_error(static_cast<int>(GetLastError()), place, what);
  }
}

}  // namespace qlb
