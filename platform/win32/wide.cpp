/*
 * Converts text between the program's byte strings and the wide strings of Win32 calls, and turns
 * system error codes and open handles into plain values. Both conversions call the system twice,
 * first to measure and then to fill a buffer of exactly that size. Failure is reported by value:
 * an empty string, a fallback wording or a cleared flag.
 */
#include "platform/win32/wide.hpp"

namespace qlb {

std::wstring to_wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  UINT page = CP_UTF8;
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail here instead of being converted with
  // replacement characters; that failure is what selects the ANSI page below.
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                              nullptr, 0);
  if (n <= 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  }
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  // Must use the page that gave n, since the same bytes can have another length in the other page.
  MultiByteToWideChar(page, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string from_wide(const std::wstring& s) {
  if (s.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::string error_words(DWORD err) {
  if (err == 0) return "failed";
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
                           MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  // The English text may not be installed; language 0 lets the system choose one it has.
  if (n == 0) {
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0,
                       buf, sizeof buf, nullptr);
  }
  std::string words(buf, n);
  // System messages end in a full stop and line break, so "Access is denied.\r\n" becomes "Access
  // is denied" and can stand inside a longer sentence.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(err) : words;
}

// When ok comes back false, the result is a default FileInfo and says nothing about the file.
FileInfo info_from_handle(HANDLE h, bool& ok) {
  FileInfo info;
  BY_HANDLE_FILE_INFORMATION fi;
  ok = GetFileInformationByHandle(h, &fi) != 0;
  if (!ok) return info;
  info.device = fi.dwVolumeSerialNumber;
  // Widened before the shift, because a DWORD has only 32 bits: high 1 and low 2 give 4294967298.
  info.inode = (static_cast<uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
  info.links = fi.nNumberOfLinks;
  info.size = static_cast<int64_t>((static_cast<uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow);
  info.directory = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.symlink = (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.regular = !info.directory && GetFileType(h) == FILE_TYPE_DISK;
  // Windows has no owner ids or mode bits of this kind: every file is the
  // running user's, readable and writable by the owner and its group.
  info.owner = info.group = 0;
  info.permissions = (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0440 : 0660;
  // Directories also get the search bits: 0660 becomes 0770, and a read-only 0440 becomes 0550.
  if (info.directory) info.permissions |= 0110;
  return info;
}

bool running_on_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace qlb
