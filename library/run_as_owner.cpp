#include "library/run_as_owner.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qlb {

namespace {

std::string shown_dir(const std::string& dir) { return dir.empty() ? "." : dir; }

[[noreturn]] void refuse(const std::string& dir, const std::string& why) {
  throw OwnerError("refusing to run as root on " + shown_dir(dir) + ": " + why);
}

}  // namespace

std::string become_directory_owner(const std::string& dir) {
  if (::geteuid() != 0) return "";
  struct stat st;
  if (::stat(shown_dir(dir).c_str(), &st) != 0) {
    // A directory that is not there holds nothing to protect; opening the
    // files in it fails on its own.
    if (errno == ENOENT) return "";
    refuse(dir, std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) refuse(dir, "not a directory");
  if (st.st_uid == 0) {
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      refuse(dir,
             "it is owned by root but writable by group or others "
             "(chown it to the BBS user, or chmod go-w it)");
    }
    return "";
  }

  const uid_t uid = st.st_uid;
  gid_t gid = st.st_gid;
  std::string name;
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    name = found->pw_name;
    gid = found->pw_gid;
  }
  // Supplementary groups first (only root may set them), then the group,
  // then the user: after setresuid nothing else could be changed.
  const int groups_ok = name.empty() ? ::setgroups(1, &gid) : ::initgroups(name.c_str(), gid);
  if (groups_ok != 0) refuse(dir, std::string("setting groups: ") + std::strerror(errno));
  if (::setresgid(gid, gid, gid) != 0) refuse(dir, std::string("setresgid: ") + std::strerror(errno));
  if (::setresuid(uid, uid, uid) != 0) refuse(dir, std::string("setresuid: ") + std::strerror(errno));
  uid_t r, e, s;
  if (::getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid || ::setuid(0) == 0 ||
      ::seteuid(0) == 0) {
    refuse(dir, "root could be regained after the switch");
  }
  return "running as " + (name.empty() ? std::string("uid ") + std::to_string(uid) : name) +
         " (uid " + std::to_string(uid) + "), the owner of " + shown_dir(dir);
}

}  // namespace qlb
