#include "sort/work_file.hpp"

#include <algorithm>

namespace qlb {

WorkFile::WorkFile(const DataDir& dir, const std::string& name, const File& model, int place,
                   char* buffer, size_t buffer_len)
    : path_(dir.shown(name)), place_(place), buffer_(buffer), buffer_len_(buffer_len) {
  dir.remove(name, place_);
  file_ = dir.open_file(name, Access::kCreateNew, Links::kRefuse, place_);
  file_.take_permissions_of(model, place_, path_);
}

void WorkFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t take = std::min(bytes.size(), buffer_len_ - used_);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take), buffer_ + used_);
    used_ += take;
    bytes.remove_prefix(take);
    if (used_ == buffer_len_) flush();
  }
}

void WorkFile::flush() {
  file_.write_at(buffer_, used_, written_, place_, path_);
  written_ += static_cast<int64_t>(used_);
  used_ = 0;
}

void WorkFile::start_writeback() {
  flush();
  // Only a hint: the fsync in finish() is what counts, but writing all work
  // files back at once saves a wait per file.
  file_.start_writeback();
}

void WorkFile::finish() {
  flush();
  file_.sync(place_, path_);
  file_.close_checked(place_, path_);
}

}  // namespace qlb
