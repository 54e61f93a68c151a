// The input form shared by the data-file targets: one byte string describes
// a data directory (REVIEW.QLD, INDEX.QLD, TITLE.QLD, LATEST.QLD and a commit
// record left by QLB-SORT) plus a few numbers for the operations to run.
//
// Input (integers little-endian):
//   0      flags: 1 bulletin page configured, 2 write QLB-SORT.CMT,
//                 4 store and blank a new review, 8 leave LATEST.QLD out,
//                 16 leave INDEX.QLD and TITLE.QLD out
//   1..3   REVIEW.QLD grows by this many times 4 bytes of zeros (sparse), so a
//          short input can reach the 32767-record cap
//   4..5   record number for the bulletin save, 6..7 for the bulletin delete
//   8..9   first record of a title set, 10 its length
//   11..12 target record of the new review
//   13..22 lengths of REVIEW.QLD, INDEX.QLD, TITLE.QLD, LATEST.QLD and
//          QLB-SORT.CMT (each cut to the bytes that remain), then their bytes
// fuzz/make_data_seeds.py writes seed corpora in this form.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "library/review_files.hpp"

namespace qlb::fuzz {

enum LibraryFile { kReview, kIndex, kTitle, kLatest, kCommit };
constexpr const char* kLibraryFileNames[] = {"REVIEW.QLD", "INDEX.QLD", "TITLE.QLD", "LATEST.QLD",
                                             "QLB-SORT.CMT"};

enum LibraryFlag : uint8_t {
  kWithPage = 1,
  kWithCommit = 2,
  kStoreReview = 4,
  kNoLatest = 8,
  kNoIndexTitle = 16,
};

struct LibraryInput {
  uint8_t flags = 0;
  uint32_t review_growth = 0;
  int save_n = 1, delete_n = 1, set_first = 1, set_count = 0, target = 1;
  std::array<std::string, 5> files;
};

inline unsigned read_u16(const uint8_t* p) { return p[0] | p[1] << 8; }

// A record number 1..32767 from two bytes.
inline int read_record_number(const uint8_t* p) {
  return static_cast<int>(read_u16(p) % kMaxRecords) + 1;
}

// False when the input is too short to describe a directory.
inline bool decode_library_input(const uint8_t* data, size_t size, LibraryInput& in) {
  constexpr size_t kHeaderLen = 23;
  if (size < kHeaderLen) return false;
  in.flags = data[0];
  in.review_growth = (data[1] | data[2] << 8 | static_cast<uint32_t>(data[3]) << 16) * 4u;
  in.save_n = read_record_number(data + 4);
  in.delete_n = static_cast<int>(read_u16(data + 6));  // 0 and numbers no entry holds too
  in.set_first = read_record_number(data + 8);
  in.set_count = data[10];
  in.target = static_cast<int>(read_u16(data + 11));
  size_t at = kHeaderLen;
  for (int i = 0; i < 5; ++i) {
    const size_t len = std::min<size_t>(read_u16(data + 13 + 2 * i), size - at);
    in.files[i].assign(reinterpret_cast<const char*>(data) + at, len);
    at += len;
  }
  return true;
}

inline bool writes_file(const LibraryInput& in, int file) {
  switch (file) {
    case kIndex:
    case kTitle:
      return !(in.flags & kNoIndexTitle);
    case kLatest:
      return !(in.flags & kNoLatest);
    case kCommit:
      return in.flags & kWithCommit;
    default:
      return true;
  }
}

// Empties `dir` and writes the files the input describes into it.
inline void write_library_files(const ScratchDir& dir, const LibraryInput& in) {
  dir.clear();
  for (int i = 0; i < 5; ++i) {
    if (!writes_file(in, i)) continue;
    write_file(dir.file(kLibraryFileNames[i]), in.files[i].data(), in.files[i].size());
  }
  if (in.review_growth > 0) {
    const off_t length = static_cast<off_t>(in.files[kReview].size()) + in.review_growth;
    FUZZ_CHECK(::truncate(dir.file(kLibraryFileNames[kReview]).c_str(), length) == 0, "truncate");
  }
}

// Length of a file, -1 when it does not exist.
inline off_t length_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const off_t len = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return len;
}

}  // namespace qlb::fuzz
