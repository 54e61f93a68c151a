/*
 * Decides what becomes of a failed file step. The guarded loop passes a FileError to
 * main_error_handler, which weighs the error number against error_marker and retry_count in the
 * shared run-time fields. A matching rule logs the failure and answers kSkip or kRetry; otherwise
 * report_failure logs it, shows three lines and aborts, so control does not come back to the step.
 */
#include "door/errors.hpp"

#include "door/output.hpp"

namespace qlb {

const char* error_message(int e) {
  switch (e) {
    case 53:
      return "File not found.";
    case 54:
      return "Bad file mode or file not open.";
    case 57:
      return "Comm Port I/O Error.";
    case 61:
      return "Disk is full!";
    case 62:
      return "Input past end of file.";
    case 63:
      return "Bad record number.";
    case 64:
      return "Bad file name specified.";
    case 70:
      return "Permission denied.";
    case 75:
      return "Path/File access error.";
    case 76:
      return "Path not found.";
    default:
      return "Unknown error.";
  }
}

void log_failure(Door& d, int e, int place, const char* outcome, const std::string& reason) {
  std::string line =
      "error " + std::to_string(e) + " in line " + std::to_string(place) + ": " + error_message(e);
  if (!reason.empty()) line += " (" + reason + ")";
  d.io.door_log(line + outcome);
}

// A rule applies only while error_marker holds the number it asks for, so the same error can be
// skipped at one step and end the call at another. A skip sets the marker to 1, which matches no
// rule: the next failure is reported unless the marker has been set again.
Recovery main_error_handler(Door& d, int e, int place, const std::string& reason) {
  ExchangeFields& x = d.io;
  if (e == kErrFileNotFound && x.error_marker == kErrFileNotFound) {
    log_failure(d, e, place, "; skipped", reason);
    d.io.door_write_line();
    x.error_marker = 1;
    return Recovery::kSkip;
  }
  if (e == kErrDeviceIo && x.error_marker == kErrDeviceIo && x.retry_count < 10) {
    log_failure(d, e, place, "; skipped", reason);
    ++x.retry_count;
    x.error_marker = 1;
    return Recovery::kSkip;
  }
  // A bad record number is retried like a lock conflict: both can be another
  // node in the middle of a write.
  if ((e == kErrBadRecordNumber || e == kErrPermission) && x.error_marker == kErrPermission &&
      x.retry_count < 50) {
    log_failure(d, e, place, "; retried in 3 s", reason);
    // The marker is left as it is, so a repeated failure can be retried again. Counted from 0, 50
    // retries wait about 150 s before the failure is reported.
    ++x.retry_count;
    x.delay_seconds = 3;
    d.io.door_delay();
    return Recovery::kRetry;
  }
  report_failure(d, e, place, reason);
}

void print_error_line(Door& d) {
  if (d.io.remote_mode == 1) {
    d.io.door_write_line();
  } else {
    d.io.local_line(d.io.out_text);
    d.io.out_text.clear();
  }
}

void report_failure(Door& d, int e, int place, const std::string& reason) {
  log_failure(d, e, place, "", reason);
  d.io.door_log("end: error report");
  d.io.out_text = error_message(e);
  print_error_line(d);
  d.io.out_text =
      "Please notify SysOp: Program failure in Main Module of " + d.io.program_name + ".";
  print_error_line(d);
  d.io.out_text = "Error #" + spaced_number(e) + " in line" + spaced_number(place) + ".";
  print_error_line(d);
  d.io.error_marker = e;
  d.io.retry_count = -1;
  d.io.door_abort();
  __builtin_unreachable();  // door_abort does not return
}

}  // namespace qlb
