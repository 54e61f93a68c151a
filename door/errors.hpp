// The main error handler: a failed file step is retried, skipped or reported
// in three lines, after which the call ends with door_abort.
#pragma once

#include <string>

#include "door/door.hpp"
#include "library/file_error.hpp"

namespace qlb {

// The message of the error table for error number `e`.
const char* error_message(int e);

// One line of the door log for failure `e` at `place`, e.g. "error 70 in
// line 201: Permission denied. (QLB.LCK: ...); retried in 3 s": `reason` in
// brackets when there is one, then `outcome`.
void log_failure(Door& d, int e, int place, const char* outcome, const std::string& reason);

enum class Recovery { kRetry, kSkip };

// Applies the retry and skip rules for failure `e`; reports it with `place`
// (the step that failed, see library/file_error.hpp) and ends the call
// (door_abort) when neither applies. `reason` (the file and the system's
// words) goes to the door log with every failure, retried or not.
Recovery main_error_handler(Door& d, int e, int place, const std::string& reason = "");

// The three report lines, then door_abort. Does not return.
[[noreturn]] void report_failure(Door& d, int e, int place, const std::string& reason = "");

// Writes out_text as one line of the report: through the run-time when it is
// running, otherwise on the local screen.
void print_error_line(Door& d);

// Runs one file step under the main error handler: retried, skipped (it
// then has no effect) or reported.
template <class Step>
void guarded(Door& d, Step step) {
  for (;;) {
    try {
      step();
      return;
    } catch (const FileError& e) {
      if (main_error_handler(d, e.number, e.place, e.what()) == Recovery::kSkip) return;
    }
  }
}

}  // namespace qlb
