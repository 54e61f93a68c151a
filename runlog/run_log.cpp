#include "runlog/run_log.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "library/file_error.hpp"
#include "library/file_io.hpp"

namespace qlb {

namespace {
// The same permissions as the data files: the BBS user and its group write.
constexpr mode_t kLogMode = 0664;
}  // namespace

std::string run_log_line(std::time_t when, const std::string& who, const std::string& event) {
  struct tm t {};
  localtime_r(&when, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
  std::string line = std::string(stamp) + " " + who + ": " + event;
  if (line.size() > kRunLogMaxLine - 1) line.resize(kRunLogMaxLine - 1);
  for (char& c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return line + "\n";
}

void RunLog::start(const std::string& dir, std::string who, long max_bytes, Complaint complain) {
  path_ = path_in(dir, kRunLogName);
  old_path_ = path_in(dir, kRunLogOldName);
  who_ = std::move(who);
  max_bytes_ = max_bytes > 0 ? max_bytes : kRunLogDefaultKb * 1024;
  complain_ = std::move(complain);
  on_ = true;
}

void RunLog::fail(const std::string& why) {
  on_ = false;
  const std::string text = std::string(kRunLogName) + ": " + why + "; the log is off for this run";
  if (complain_) {
    complain_(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void RunLog::write(const std::string& event) {
  if (!on_) return;
  const std::string line = run_log_line(std::time(nullptr), who_, event);
  // A few rounds at most: another node may rotate the file between our open
  // and our lock.
  for (int round = 0; round < 5; ++round) {
    // Never through a link or into a FIFO: the directory may be written by
    // a less trusted user than the one running the program.
    UniqueFd fd;
    try {
      fd = open_in_data_dir(path_, O_WRONLY | O_APPEND | O_CREAT, kLogMode, Links::kRefuse,
                            kPlaceNone);
    } catch (const FileError& e) {
      return fail(e.what());
    }
    struct stat mine {};
    if (::fstat(fd.get(), &mine) != 0) return fail(std::strerror(errno));
    int locked;
    do {
      locked = ::flock(fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return fail(std::strerror(errno));

    // Under the lock: is this still the file of that name, and how long?
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != mine.st_dev ||
        named.st_ino != mine.st_ino) {
      continue;  // rotated meanwhile: open the new one
    }
    if (::fstat(fd.get(), &mine) != 0) return fail(std::strerror(errno));
    const long long size = mine.st_size;
    if (size > 0 && size + static_cast<long long>(line.size()) > max_bytes_) {
      if (::rename(path_.c_str(), old_path_.c_str()) != 0)
        return fail(std::string("cannot be renamed to ") + kRunLogOldName + " (" +
                    std::strerror(errno) + ")");
      continue;  // the next round creates the new file
    }
    const ssize_t put = ::write(fd.get(), line.data(), line.size());
    if (put != static_cast<ssize_t>(line.size()))
      return fail(put < 0 ? std::strerror(errno) : "short write");
    return;  // closing drops the lock
  }
}

}  // namespace qlb
