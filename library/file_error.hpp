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

// A failed file step: `number` from the table above, `place` names the step.
class FileError : public std::runtime_error {
 public:
  FileError(int number, int place, const std::string& what)
      : std::runtime_error(what), number(number), place(place) {}
  int number;
  int place;
};

// Maps an errno value to an error number.
int error_number_for_errno(int err);

}  // namespace qlb
