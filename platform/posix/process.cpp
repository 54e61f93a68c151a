/*
 * Reports the process's number and identity, and gives up root for good. become_user looks the
 * user up, changes the ids in turn, then tries to get root back. A throw midway can leave some of
 * them already changed.
 */
#include "platform/process.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qlb {

int process_id() { return static_cast<int>(::getpid()); }

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool running_as_root() { return ::geteuid() == 0; }

uint32_t effective_user() { return static_cast<uint32_t>(::geteuid()); }

namespace {
[[noreturn]] void failed(const std::string& step) {
  throw std::runtime_error(step + ": " + std::strerror(errno));
}
}  // namespace

std::string become_user(uint32_t user, uint32_t group) {
  const uid_t uid = static_cast<uid_t>(user);
  gid_t gid = static_cast<gid_t>(group);
  std::string name;
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  // A missing entry also returns 0, but with found null: name then stays empty and the passed
  // group stands.
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    name = found->pw_name;
    gid = found->pw_gid;
  }
  // Supplementary groups first (only root may set them), then the group,
  // then the user: after setresuid nothing else could be changed.
  const int groups_ok = name.empty() ? ::setgroups(1, &gid) : ::initgroups(name.c_str(), gid);
  if (groups_ok != 0) failed("setting groups");
  if (::setresgid(gid, gid, gid) != 0) failed("setresgid");
  if (::setresuid(uid, uid, uid) != 0) failed("setresuid");
  uid_t r, e, s;
  // Here success is the failure: a setuid(0) or seteuid(0) that works, say through a saved id of
  // 0, means root was kept.
  if (::getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid || ::setuid(0) == 0 ||
      ::seteuid(0) == 0) {
    throw std::runtime_error("root could be regained after the switch");
  }
  return name;
}

}  // namespace qlb
