#include "library/file_io.hpp"

namespace qlb {

File open_data_file(const DataDir& dir, const std::string& name, int place) {
  return dir.open_file(name, Access::kReadWrite, Links::kFollow, place);
}

void pwrite_record(File& file, int n, const std::string& bytes, int place,
                   const std::string& what) {
  const int64_t offset = static_cast<int64_t>(n - 1) * static_cast<int64_t>(bytes.size());
  const int64_t length = file.length(place, what);
  if (length < offset) {
    const std::string blanks(static_cast<size_t>(offset - length), ' ');
    file.write_at(blanks.data(), blanks.size(), length, place, what);
  }
  file.write_at(bytes.data(), bytes.size(), offset, place, what);
}

}  // namespace qlb
