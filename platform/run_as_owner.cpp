#include "platform/run_as_owner.hpp"

#include "platform/process.hpp"

namespace qlb {

namespace {

std::string shown_dir(const DataDir& dir) { return dir.name().empty() ? "." : dir.name(); }

[[noreturn]] void refuse(const DataDir& dir, const std::string& why) {
  throw OwnerError("refusing to run as root on " + shown_dir(dir) + ": " + why);
}

}  // namespace

OwnerSwitch become_directory_owner(const DataDir& dir) {
  if (!running_as_root()) return {};
  if (!dir.is_open()) {
    // A directory that is not there holds nothing to protect; opening the
    // files in it fails on its own.
    if (dir.missing()) return {};
    // The walk to it broke the path rule: its words name the component.
    if (dir.refused()) throw OwnerError(dir.open_error());
    refuse(dir, dir.open_error());
  }
  const FileInfo& st = dir.info();
  if (!st.directory) refuse(dir, "not a directory");
  if (st.owner == 0) {
    if ((st.permissions & 0022) != 0) {
      refuse(dir,
             "it is owned by root but writable by group or others "
             "(chown it to the BBS user, or chmod go-w it)");
    }
    return {};
  }
  std::string name;
  try {
    name = become_user(st.owner, st.group);
  } catch (const std::runtime_error& e) {
    refuse(dir, e.what());
  }
  OwnerSwitch result;
  const std::string uid = "uid " + std::to_string(st.owner);
  result.user = name.empty() ? uid : name;
  result.note = "running as " + (name.empty() ? uid : name + " (" + uid + ")") + ", the owner of " +
                shown_dir(dir);
  return result;
}

}  // namespace qlb
