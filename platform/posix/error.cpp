/*
 * Maps errno values to the kErr numbers and throws them as FileError, the cause's text both within
 * the message and on its own. Lock failures pass through a mapping of their own, which hands the
 * rest to the general one.
 */
#include "platform/error.hpp"

#include <cerrno>
#include <cstring>

namespace qlb {

int error_number_for_errno(int err) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case EBADF:
      return kErrBadFileMode;
    case EIO:
      return kErrDeviceIo;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case ENAMETOOLONG:
      return kErrBadFileName;
    case ENOTDIR:
    case ELOOP:
      return kErrPathNotFound;
    default:
      // EACCES, EPERM, EROFS and whatever has no number of its own: the
      // general access error tells the sysop where to look.
      return kErrPathFileAccess;
  }
}

int error_number_for_lock_errno(int err) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second case label would not compile.
    case EWOULDBLOCK:
#endif
    // Caught here, since the general mapping would give kErrPathFileAccess.
    case EACCES:
    case EPERM:
      return kErrPermission;
    default:
      return error_number_for_errno(err);
  }
}

namespace {
// Zero names no cause: strerror would describe success.
std::string words(int err) { return err != 0 ? std::strerror(err) : "failed"; }
}  // namespace

void throw_file_error(int err, int place, const std::string& what) {
  throw FileError(error_number_for_errno(err), place, what + ": " + words(err), words(err));
}

void throw_lock_error(int err, int place, const std::string& what) {
  throw FileError(error_number_for_lock_errno(err), place, what + ": " + words(err), words(err));
}

}  // namespace qlb
