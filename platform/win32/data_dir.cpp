#include "platform/data_dir.hpp"

#include <cstring>

#include "platform/clock.hpp"
#include "platform/win32/wide.hpp"

namespace qlb {

const char kPathSeparators[] = "/\\";

namespace {

constexpr std::intptr_t kNoHandle = -1;
// The current directory: names are used as they are given.
constexpr std::intptr_t kCurrent = -2;

// Other nodes must read, write and lock the same files while this one has
// them open, and a page or log another program holds open must still be
// replaceable where the system allows it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Replacing a file another program holds open fails for a moment on
// Windows; this many tries this far apart before the failure counts.
constexpr int kReplaceTries = 40;
constexpr int kReplacePauseMs = 50;

HANDLE h_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool is_absolute(const std::string& name) {
  return (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
         (name.size() >= 2 && name[1] == ':');
}

std::wstring backslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// The directory's own path, from its handle: "\\?\" names take every file
// name literally (a file called CON is a file, not the console).
std::wstring path_of(std::intptr_t handle) {
  if (handle == kCurrent) return std::wstring();
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h_of(handle), buf.data(),
                                              static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return std::wstring();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n + 1);
  }
}

std::wstring full_name(std::intptr_t dir, const std::string& name) {
  if (dir == kCurrent || is_absolute(name)) return backslashes(to_wide(name));
  std::wstring base = path_of(dir);
  if (base.empty()) return backslashes(to_wide(name));
  // "\\?\" names are taken literally, ".." included: a relative path that
  // climbs is left to the system to resolve.
  if (name.find("..") != std::string::npos && base.rfind(L"\\\\?\\", 0) == 0 &&
      base.rfind(L"\\\\?\\UNC\\", 0) != 0) {
    base.erase(0, 4);
  }
  if (base.back() != L'\\') base += L'\\';
  return base + backslashes(to_wide(name));
}

HANDLE open_dir_handle(const std::wstring& path, DWORD& error) {
  // Not shared for deletion: while the programs hold the directory, it can
  // be neither renamed nor removed under them.
  HANDLE h = CreateFileW(path.empty() ? L"." : path.c_str(),
                         FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return h;
  }
  bool ok = false;
  const FileInfo info = info_from_handle(h, ok);
  if (!ok || !info.directory) {
    error = ok ? ERROR_DIRECTORY : GetLastError();
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  error = 0;
  return h;
}

std::string random_suffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static uint64_t state = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  state ^= static_cast<uint64_t>(now.QuadPart) ^
           (static_cast<uint64_t>(GetCurrentProcessId()) << 40);
  std::string out;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    out += kChars[(state >> 33) % (sizeof kChars - 1)];
  }
  return out;
}

bool is_missing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

}  // namespace

DataDir::DataDir() : handle_(kNoHandle), error_(ERROR_FILE_NOT_FOUND) {}

DataDir::DataDir(std::intptr_t handle, int error, std::string name)
    : handle_(handle), error_(error), name_(std::move(name)) {
  if (handle_ >= 0) {
    bool ok = false;
    info_ = info_from_handle(h_of(handle_), ok);
  }
}

DataDir DataDir::open(const std::string& path) {
  DWORD error = 0;
  const HANDLE h = open_dir_handle(backslashes(to_wide(path.empty() ? "." : path)), error);
  return DataDir(h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<std::intptr_t>(h),
                 static_cast<int>(error), path);
}

DataDir DataDir::current() { return DataDir(kCurrent, 0, "."); }

DataDir::~DataDir() {
  if (handle_ >= 0) CloseHandle(h_of(handle_));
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
  other.error_ = ERROR_FILE_NOT_FOUND;
}

DataDir& DataDir::operator=(DataDir&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) CloseHandle(h_of(handle_));
    handle_ = other.handle_;
    error_ = other.error_;
    name_ = std::move(other.name_);
    real_ = std::move(other.real_);
    refusal_ = std::move(other.refusal_);
    info_ = other.info_;
    pause_ = std::move(other.pause_);
    other.handle_ = kNoHandle;
    other.error_ = ERROR_FILE_NOT_FOUND;
  }
  return *this;
}

bool DataDir::is_open() const { return handle_ != kNoHandle; }

std::string DataDir::open_error() const {
  return error_ != 0 ? error_words(static_cast<DWORD>(error_)) : "";
}

bool DataDir::missing() const { return is_missing(static_cast<DWORD>(error_)); }

std::string DataDir::shown(const std::string& file) const {
  if (name_.empty() || name_ == "." || is_absolute(file)) return file;
  if (name_.back() == '/' || name_.back() == '\\') return name_ + file;
  return name_ + "/" + file;
}

File DataDir::open_file(const std::string& name, Access access, Links links, int place,
                        bool missing_ok) const {
  if (!is_open()) {
    if (missing_ok && is_missing(static_cast<DWORD>(error_))) return File();
    throw_file_error(error_, place, shown(name));
  }
  DWORD rights = GENERIC_READ, disposition = OPEN_EXISTING;
  switch (access) {
    case Access::kRead:
      break;
    case Access::kReadWrite:
      rights = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case Access::kCreateNew:
      rights = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
    case Access::kAppend:
      // Append only (no FILE_WRITE_DATA): every write goes to the end. Read
      // access lets the file be locked.
      rights = GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
  }
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == Links::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE h = CreateFileW(full_name(handle_, name).c_str(), rights, kShareAll, nullptr,
                               disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (missing_ok && is_missing(err)) return File();
    throw_file_error(static_cast<int>(err), place, shown(name));
  }
  File file(reinterpret_cast<std::intptr_t>(h));
  bool ok = false;
  const FileInfo info = info_from_handle(h, ok);
  if (!ok) throw_file_error(static_cast<int>(GetLastError()), place, shown(name));
  if (links == Links::kRefuse && info.symlink) {
    throw FileError(kErrBadFileMode, place, shown(name) + ": is a symbolic link; refused",
                    "a symbolic link");
  }
  if (!info.regular) {
    throw FileError(kErrBadFileMode, place, shown(name) + ": not a regular file; refused",
                    "not a regular file");
  }
  if (links == Links::kRefuse && info.links > 1) {
    throw FileError(kErrBadFileMode, place, shown(name) + ": has more than one link; refused",
                    "more than one link");
  }
  return file;
}

File DataDir::create_temp(const std::string& prefix, std::string& temp, int place) const {
  if (!is_open()) throw_file_error(error_, place, shown(prefix + ".XXXXXX"));
  DWORD err = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + "." + random_suffix();
    const HANDLE h = CreateFileW(full_name(handle_, name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      temp = name;
      return File(reinterpret_cast<std::intptr_t>(h));
    }
    err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  throw_file_error(static_cast<int>(err), place, shown(prefix + ".XXXXXX"));
}

std::optional<FileInfo> DataDir::stat(const std::string& name, Links links) const {
  if (!is_open()) return std::nullopt;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (links == Links::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE h = CreateFileW(full_name(handle_, name).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                               nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  bool ok = false;
  const FileInfo info = info_from_handle(h, ok);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return info;
}

// Symbolic links are not read on Windows: a link the sysop made is followed
// where links are followed, and refused where they are refused.
std::string DataDir::read_link(const std::string&) const { return ""; }

void DataDir::rename(const std::string& from, const std::string& to, int place,
                     const std::string& what) const {
  if (!is_open()) throw_file_error(error_, place, what);
  const std::wstring source = full_name(handle_, from), target = full_name(handle_, to);
  // A node reading the page, or a program appending to the log, holds the
  // old file open for a moment; Windows refuses to replace it meanwhile.
  DWORD err = 0;
  for (int attempt = 0; attempt < kReplaceTries; ++attempt) {
    if (attempt > 0) sleep_ms(kReplacePauseMs);
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    err = GetLastError();
    if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION &&
        err != ERROR_LOCK_VIOLATION) {
      break;
    }
  }
  throw_file_error(static_cast<int>(err), place, what);
}

void DataDir::remove(const std::string& name, int place) const {
  if (!is_open()) {
    if (is_missing(static_cast<DWORD>(error_))) return;
    throw_file_error(error_, place, name);
  }
  if (!DeleteFileW(full_name(handle_, name).c_str())) {
    const DWORD err = GetLastError();
    if (!is_missing(err)) throw_file_error(static_cast<int>(err), place, name);
  }
}

void DataDir::remove_quietly(const std::string& name) const noexcept {
  if (is_open()) (void)DeleteFileW(full_name(handle_, name).c_str());
}

std::vector<std::string> DataDir::list() const {
  std::vector<std::string> names;
  if (!is_open()) return names;
  std::wstring pattern = path_of(handle_);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L"*";
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = from_wide(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

DataDir DataDir::open_subdir(const std::string& path) const {
  if (!is_open()) return DataDir(kNoHandle, error_, shown(path));
  DWORD error = 0;
  const HANDLE h = open_dir_handle(full_name(handle_, path), error);
  return DataDir(h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<std::intptr_t>(h),
                 static_cast<int>(error), shown(path));
}

// The programs never run as another user on Windows (running_as_root() is
// false there), so there is no walk to take: the plain open.
DataDir DataDir::open_trusted_subdir(const std::string& path) const { return open_subdir(path); }

// Windows keeps a directory's entries with the files' own metadata: a
// replace made with MOVEFILE_WRITE_THROUGH is on disk when it returns, and
// there is no directory handle to flush. What the POSIX sync is for is had
// otherwise: a new file's name is journalled with its metadata, which the
// file's own sync (FlushFileBuffers) commits, and every file the programs
// rely on after a crash (work files, commit record) is synced before use. A
// removal is not made durable; a commit record that comes back after a
// crash is rolled forward again, which finds its renames done.
void DataDir::sync(int place) const {
  if (!is_open()) throw_file_error(error_, place, name_.empty() ? "." : name_);
}

void DataDir::pause(int ms) const {
  if (pause_) {
    pause_(ms);
  } else {
    sleep_ms(ms);
  }
}

}  // namespace qlb
