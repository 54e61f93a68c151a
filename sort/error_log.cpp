#include "sort/error_log.hpp"

#include "library/file_error.hpp"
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

std::string error_log_record(int number, int place, const std::string& note) {
  std::string record = fit(error_text(number, place), kErrorTextLen) + note.substr(0, kErrorNoteLen);
  record.resize(kErrorLogLen - 2, ' ');
  return record + "\r\n";
}

bool write_error_log(const DataDir& dir, int number, int place, const std::string& note) {
  const std::string path = dir.shown(kErrorLogName);
  std::string text = error_log_record(number, place, note);
  std::string temp;
  try {
    // The record replaces the first one of an older log; the rest is kept.
    // Only a regular file is read, never through a link.
    try {
      File old = dir.open_file(kErrorLogName, Access::kRead, Links::kRefuse, place, true);
      if (old.is_open()) {
        std::string rest(kMaxKeptLog, '\0');
        rest.resize(old.read_at(rest.data(), rest.size(), 0, place, path));
        if (rest.size() > text.size()) text += rest.substr(text.size());
      }
    } catch (const FileError&) {
      // Unreadable or not a log: replaced whole.
    }
    // Written fresh under a unique name (O_EXCL) and renamed over the old
    // name: a link or FIFO planted as the log is replaced, never followed,
    // and a log another user left (an old run as root) is replaced too.
    File log = dir.create_temp(kErrorLogName, temp, place);
    log.write_at(text.data(), text.size(), 0, place, dir.shown(temp));
    log.sync(place, dir.shown(temp));
    log.close_checked(place, dir.shown(temp));
    dir.rename(temp, kErrorLogName, place, path);
    return true;
  } catch (const FileError&) {
    if (!temp.empty()) dir.remove_quietly(temp);
    return false;
  }
}

}  // namespace qlb
