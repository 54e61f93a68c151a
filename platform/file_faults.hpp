// Faults a test can inject into the files of the data directory, as
// LevelDB's fault-injection Env does: the n-th write, sync or close from now
// fails with a chosen error number, so that a failed write, a failed sync, a
// failed close and a full disk can be tested without a broken disk. A write
// that fails may first put part of its bytes on the file, as a disk that
// fills up part way does. Nothing is injected unless a test sets a fault.
#pragma once

#include <cstddef>
#include <string>

namespace qlb {

enum class FileOp { kWrite, kSync, kClose };

struct FileFault {
  FileOp op = FileOp::kWrite;
  int nth = 1;            // the n-th call of `op` from when the fault is set fails
  int number = 61;        // the error number it fails with (platform/error.hpp)
  size_t keep_bytes = 0;  // kWrite: bytes of the failing write put on the file first
};

// Sets the fault (replacing any other); clear_file_fault() removes it.
void set_file_fault(const FileFault& fault);
void clear_file_fault();
// True once the fault has fired.
bool file_fault_fired();

// For File's implementations: before a write, sync or close. Returns 0, or
// for a failing write the number of bytes to write before failing (with
// `fail` set); throws FileError for a failing sync or close.
size_t check_file_fault(FileOp op, size_t len, bool& fail, int place, const std::string& what);
// Then, once those bytes are written: throws the fault's FileError.
[[noreturn]] void throw_injected_fault(int place, const std::string& what);

}  // namespace qlb
