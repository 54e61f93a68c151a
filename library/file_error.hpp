// Failures of the data files, carried as the door's error numbers.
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

// Places: the step that failed, shown after the error number ("Error # 61 in
// line 231."). 2xx are this library's steps.
enum Place : int {
  kPlaceNone = 0,
  // Locks.
  kPlaceOpenLock = 200,     // opening or creating QLB.LCK
  kPlaceSessionLock = 201,  // the session byte
  kPlaceWriteLock = 202,    // the write byte
  // The three data files.
  kPlaceOpenReview = 210,
  kPlaceOpenIndex = 211,
  kPlaceOpenTitle = 212,
  kPlaceReviewLength = 213,  // fstat of REVIEW.QLD (record count)
  kPlaceRecordNumber = 214,  // a record number outside 1..32767, or the library is full
  kPlaceCloseFiles = 215,
  kPlaceReadReview = 220,
  kPlaceReadIndex = 221,
  kPlaceReadTitle = 222,
  kPlaceWriteReview = 230,
  kPlaceWriteIndex = 231,
  kPlaceWriteTitle = 232,
  kPlaceSyncRecord = 233,  // syncing the record files or their directory
  // The bulletin.
  kPlaceOpenLatest = 240,
  kPlaceReadLatest = 241,
  kPlaceWriteLatest = 242,
  kPlaceWriteTextPage = 243,    // writing the new page beside the old one
  kPlaceReplaceTextPage = 244,  // renaming it over the old one
  // The commit of QLB-SORT's work files.
  kPlaceCommitName = 250,  // a file name the commit record cannot hold
  kPlaceWriteCommit = 251,
  kPlaceReadCommit = 252,
  kPlaceRename = 253,
  kPlaceSyncDir = 254,
  kPlaceRemoveCommit = 255,
  kPlaceRemoveWork = 256,
};

// A failed file step: `number` from the table above, `place` names the step.
class FileError : public std::runtime_error {
 public:
  FileError(int number, int place, const std::string& what)
      : std::runtime_error(what), number(number), place(place) {}
  int number;
  int place;
};

// Maps the errno of a failed open, read, write or rename to an error number:
// ENOENT 53, EBADF 54, EIO 57, ENOSPC/EDQUOT/EFBIG 61, ENAMETOOLONG 64,
// EACCES/EPERM/EROFS 75, ENOTDIR/ELOOP 76; anything else 75.
int error_number_for_errno(int err);
// The same for a failed lock: EAGAIN/EWOULDBLOCK/EACCES/EPERM are 70 (held
// by another program); others as above.
int error_number_for_lock_errno(int err);

// Throws FileError for `err` (an errno value) at `place`; `what` names the
// file or step.
[[noreturn]] void throw_file_error(int err, int place, const std::string& what);
[[noreturn]] void throw_lock_error(int err, int place, const std::string& what);

}  // namespace qlb
