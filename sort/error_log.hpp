// QLB-SORT.ERR, the sort utility's error log: record 1 (128 bytes) holds the
// most recent error; bytes after it, left by an older log, stay as they were.
#pragma once

#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

constexpr int kErrorLogLen = 128;
constexpr int kErrorTextLen = 25;
// A note after the text: the rest of the record before its CR LF.
constexpr int kErrorNoteLen = kErrorLogLen - kErrorTextLen - 2;

// "Error" + " 61" + " in line" + " 120": each number in decimal after one
// blank.
std::string error_text(int number, int place);

// The 128-byte record: the text cut or blank-filled to 25 bytes, then the
// note (cut to kErrorNoteLen) and blanks, then CR LF so that the log reads
// as one line of text.
std::string error_log_record(int number, int place, const std::string& note = "");

// Writes the record as record 1 of QLB-SORT.ERR in `dir` (created when
// missing) and makes it durable. False when the log cannot be written.
bool write_error_log(const DataDir& dir, int number, int place, const std::string& note = "");

}  // namespace qlb
