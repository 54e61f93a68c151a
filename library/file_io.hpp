// The library's file helpers over the data directory (platform/data_dir.hpp):
// each failure becomes a FileError naming the step. Internal to library/
// (QLB-SORT may use them too).
#pragma once

#include <cstdint>
#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

// The three record files: name, record length, the places of their steps,
// and the letter that names the file in the journal (journal.hpp).
struct RecordFile {
  const char* name;
  int length;
  int open_place, read_place, write_place;
  char code;
};
extern const RecordFile kReviewFile, kIndexFile, kTitleFile;
// In the order every write of a record goes: REVIEW, INDEX, TITLE.
extern const RecordFile* const kRecordFiles[3];

// A data file of `dir`, opened read-write and created when missing; it may
// be a symbolic link (a sysop's) to a regular file.
File open_data_file(const DataDir& dir, const std::string& name, int place);

// Records first..first+count-1 (from 1) of `file`, back to back, in one
// read; whatever lies past the end of the file reads as blanks.
std::string read_records(const File& file, const RecordFile& kind, int64_t first, int64_t count);
// The same into `buf`, which has room for `count` records.
void read_records_to(char* buf, const File& file, const RecordFile& kind, int64_t first,
                     int64_t count);
// Record n alone.
std::string read_record(const File& file, const RecordFile& kind, int64_t n);

}  // namespace qlb
