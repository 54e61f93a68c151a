#include "sort/work_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "library/file_error.hpp"

namespace qlb {

namespace {
constexpr size_t kBufferLen = 128 * 1024;
}  // namespace

WorkFile::WorkFile(const std::string& dir, const std::string& name, int model_fd, int place)
    : path_(path_in(dir, name)), place_(place) {
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) throw_file_error(errno, place_, path_);
  fd_ = open_in_data_dir(path_, O_WRONLY | O_CREAT | O_EXCL, 0600, Links::kRefuse, place_);
  const int fd = fd_.get();

  struct stat model;
  if (::fstat(model_fd, &model) != 0) throw_file_error(errno, place_, path_);
  // Only root may give a file away; anyone else keeps it as their own, as a
  // copy would.
  (void)::fchown(fd, model.st_uid, model.st_gid);
  if (::fchmod(fd, model.st_mode & 07777) != 0) throw_file_error(errno, place_, path_);
  buffer_.reserve(kBufferLen);
}

void WorkFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t take = std::min(bytes.size(), kBufferLen - buffer_.size());
    buffer_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (buffer_.size() == kBufferLen) flush();
  }
}

void WorkFile::flush() {
  pwrite_full(fd_.get(), buffer_.data(), buffer_.size(), written_, place_, path_);
  written_ += static_cast<off_t>(buffer_.size());
  buffer_.clear();
}

void WorkFile::start_writeback() {
  flush();
  // Only a hint: the fsync in finish() is what counts, but writing all work
  // files back at once saves a wait per file.
  (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void WorkFile::finish() {
  flush();
  sync_fd(fd_.get(), place_, path_);
  fd_.close_checked(place_, path_);
}

}  // namespace qlb
