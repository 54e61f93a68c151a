#include "sort/error_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/layout.hpp"

namespace qlb {

namespace {
constexpr char kErrorLogName[] = "QLB-SORT.ERR";
// An older log longer than this keeps only its first bytes.
constexpr size_t kMaxKeptLog = 64 * 1024;
}  // namespace

std::string error_text(int number, int place) {
  return "Error " + std::to_string(number) + " in line " + std::to_string(place);
}

std::string error_log_record(int number, int place) {
  std::string record = fit(error_text(number, place), kErrorTextLen);
  record.resize(kErrorLogLen - 2, ' ');
  return record + "\r\n";
}

bool write_error_log(const std::string& dir, int number, int place) {
  const std::string path = path_in(dir, kErrorLogName);
  std::string text = error_log_record(number, place);
  std::string temp;
  try {
    // The record replaces the first one of an older log; the rest is kept.
    // Only a regular file is read, never through a link.
    try {
      UniqueFd old = open_in_data_dir(path, O_RDONLY, 0, Links::kRefuse, place, true);
      if (old.get() >= 0) {
        std::string rest(kMaxKeptLog, '\0');
        rest.resize(pread_full(old.get(), rest.data(), rest.size(), 0, place, path));
        if (rest.size() > text.size()) text += rest.substr(text.size());
      }
    } catch (const FileError&) {
      // Unreadable or not a log: replaced whole.
    }
    // Written fresh under a unique name (O_EXCL) and renamed over the old
    // name: a link or FIFO planted as the log is replaced, never followed,
    // and a log another user left (an old run as root) is replaced too.
    UniqueFd log = create_temp_beside(path, temp, place);
    const int fd = log.get();
    pwrite_full(fd, text.data(), text.size(), 0, place, temp);
    sync_fd(fd, place, temp);
    log.close_checked(place, temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw_file_error(errno, place, path);
    return true;
  } catch (const FileError&) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return false;
  }
}

}  // namespace qlb
