#include "sort/error_log.hpp"

#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/layout.hpp"

namespace qlb {

namespace {
constexpr char kErrorLogName[] = "QLB-SORT.ERR";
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
  const std::string record = error_log_record(number, place);
  try {
    UniqueFd log = open_data_file(path, place);
    pwrite_full(log.get(), record.data(), record.size(), 0, place, path);
    sync_fd(log.get(), place, path);
    log.close_checked(place, path);
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace qlb
