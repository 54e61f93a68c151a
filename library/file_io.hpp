// The library's file helpers over the data directory (platform/data_dir.hpp):
// each failure becomes a FileError naming the step. Internal to library/
// (QLB-SORT may use them too).
#pragma once

#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

// A data file of `dir`, opened read-write and created when missing; it may
// be a symbolic link (a sysop's) to a regular file.
File open_data_file(const DataDir& dir, const std::string& name, int place);

// Writes one record of `bytes.size()` bytes as record n (from 1). When the
// file ends before the record, the gap is filled with blanks first, so that
// records between read as blank records and never as zero bytes.
void pwrite_record(File& file, int n, const std::string& bytes, int place, const std::string& what);

}  // namespace qlb
