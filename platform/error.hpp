// Failures of the files, carried as the door's error numbers. The platform
// maps the system's own error codes onto them (POSIX: errno); the library
// adds the place, the step that failed.
#pragma once

#include <stdexcept>
#include <string>

namespace qlb {

// Error numbers shared by both programs.
enum ErrorNumber : int {
  kErrCapacity = 9,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrDeviceIo = 57,
  kErrDiskFull = 61,
  kErrPastEnd = 62,
  kErrBadRecordNumber = 63,
  kErrBadFileName = 64,
  kErrPermission = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

// A failed file step: `number` from the table above, `place` names the step
// (see library/file_error.hpp), what() names the file and gives the reason;
// `reason` alone is the system's words ("No such file or directory") or the
// refusal ("not a regular file").
class FileError : public std::runtime_error {
 public:
  FileError(int number, int place, const std::string& what, std::string reason = "")
      : std::runtime_error(what), number(number), place(place), reason(std::move(reason)) {}
  int number;
  int place;
  std::string reason;
};

// Throws FileError for the system's error code `err` at `place`; `what`
// names the file or step. ENOENT 53, EBADF 54, EIO 57, ENOSPC/EDQUOT/EFBIG
// 61, ENAMETOOLONG 64, EACCES/EPERM/EROFS 75, ENOTDIR/ELOOP 76; anything
// else 75.
[[noreturn]] void throw_file_error(int err, int place, const std::string& what);
// The same for a failed lock: EAGAIN/EWOULDBLOCK/EACCES/EPERM are 70 (held by
// another program); others as above.
[[noreturn]] void throw_lock_error(int err, int place, const std::string& what);
// The error numbers of `err` (a system error code), as throw_file_error and
// throw_lock_error map it.
int error_number_for_errno(int err);
int error_number_for_lock_errno(int err);

}  // namespace qlb
