#pragma once
// A file written whole or not at all: the bytes go to a work file named
// after `prefix`, synced and closed, then renamed over `name` and the
// directory synced, so a reader (or a mailer) never sees half of it. A
// failure removes the work file and rethrows.
#include <string>

#include "platform/data_dir.hpp"

namespace qlb::net {

inline void write_whole_file(const DataDir& dir, const std::string& prefix,
                             const std::string& name, const std::string& bytes, int place) {
  std::string temp;
  try {
    File file = dir.create_temp(prefix, temp, place);
    file.write_at(bytes.data(), bytes.size(), 0, place, dir.shown(temp));
    file.sync(place, dir.shown(temp));
    file.close_checked(place, dir.shown(temp));
    dir.rename(temp, name, place, dir.shown(name));
    dir.sync(place);
  } catch (...) {
    if (!temp.empty()) dir.remove_quietly(temp);
    throw;
  }
}

}  // namespace qlb::net
