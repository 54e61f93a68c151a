/*
 * Turns a Windows error code into a thrown FileError that carries one of the program's error
 * numbers and the system's wording. Both throwers build their message the same way and differ only
 * in the number: the one for locks maps three codes itself and leaves the rest to the file
 * mapping.
 */
#include "platform/error.hpp"

#include "platform/win32/wide.hpp"

namespace qlb {

// On Windows the system's error codes are GetLastError()'s.
int error_number_for_errno(int err) {
  switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
      return kErrFileNotFound;
    case ERROR_INVALID_HANDLE:
      return kErrBadFileMode;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return kErrDeviceIo;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_FILE_TOO_LARGE:
      return kErrDiskFull;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_BUFFER_OVERFLOW:
      return kErrBadFileName;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kErrPathNotFound;
    default:
      // Access denied, a sharing violation, a write-protected disk and
      // whatever has no number of its own.
      return kErrPathFileAccess;
  }
}

// A refused lock gets a number of its own: ERROR_SHARING_VIOLATION gives kErrPermission here,
// where error_number_for_errno falls to its default, kErrPathFileAccess.
int error_number_for_lock_errno(int err) {
  switch (static_cast<DWORD>(err)) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return kErrPermission;
    default:
      return error_number_for_errno(err);
  }
}

void throw_file_error(int err, int place, const std::string& what) {
  // The words are passed twice: after `what` in the full message, and alone as the last argument.
  const std::string words = error_words(static_cast<DWORD>(err));
  throw FileError(error_number_for_errno(err), place, what + ": " + words, words);
}

void throw_lock_error(int err, int place, const std::string& what) {
  const std::string words = error_words(static_cast<DWORD>(err));
  throw FileError(error_number_for_lock_errno(err), place, what + ": " + words, words);
}

}  // namespace qlb
