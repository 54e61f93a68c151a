/*
 * Ties each record file's name, length and error places together, and turns record numbers into
 * byte ranges. Both string-returning reads end in the raw-buffer one, so offsets and padding are
 * worked out once.
 */
#include "library/file_io.hpp"

#include <algorithm>

#include "library/file_error.hpp"
#include "library/layout.hpp"

namespace qlb {

const RecordFile kReviewFile{kReviewName, kReviewLen, kPlaceOpenReview, kPlaceReadReview,
                             kPlaceWriteReview, 'R'};
const RecordFile kIndexFile{kIndexName, kIndexLen, kPlaceOpenIndex, kPlaceReadIndex,
                            kPlaceWriteIndex, 'I'};
const RecordFile kTitleFile{kTitleName, kTitleLen, kPlaceOpenTitle, kPlaceReadTitle,
                            kPlaceWriteTitle, 'T'};
const RecordFile* const kRecordFiles[3] = {&kReviewFile, &kIndexFile, &kTitleFile};

File open_data_file(const DataDir& dir, const std::string& name, int place) {
  return dir.open_file(name, Access::kReadWrite, Links::kFollow, place);
}

std::string read_records(const File& file, const RecordFile& kind, int64_t first, int64_t count) {
  std::string buf(static_cast<size_t>(count * kind.length), ' ');
  read_records_to(buf.data(), file, kind, first, count);
  return buf;
}

void read_records_to(char* buf, const File& file, const RecordFile& kind, int64_t first,
                     int64_t count) {
  const auto len = static_cast<size_t>(count * kind.length);
  // Records count from 1, so first = 3 with count = 2 skips two record lengths and reads the next
  // two; a first below 1 would give a negative offset.
  const size_t got = file.read_at(buf, len, (first - 1) * kind.length, kind.read_place, kind.name);
  // A record cut short keeps the bytes it has and only its tail is blanked; without this, a reused
  // buffer would show old data there.
  std::fill(buf + got, buf + len, ' ');
}

std::string read_record(const File& file, const RecordFile& kind, int64_t n) {
  return read_records(file, kind, n, 1);
}

}  // namespace qlb
