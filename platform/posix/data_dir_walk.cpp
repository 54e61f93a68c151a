// The rule (the guide's Security section says it for the sysop): every
// directory on the way and every link followed is owned by root or by the
// trusted owner; no directory on the way is writable by group or others,
// except a root-owned sticky directory (/tmp), whose entries only their own
// owners may rename or remove; the directory at the end may be writable by
// its group when it is not root's, never by others. Each directory is
// checked on the handle the walk holds, so what was checked is what is used.
#include "platform/posix/data_dir_walk.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <vector>

namespace qlb {

namespace {

// As the system counts them when it resolves a path itself.
constexpr int kMostLinks = 40;

struct Dir {
  int fd;
  std::string path;
  struct stat st;
};

// A component the rule judges once the trusted owner is known.
struct Seen {
  bool link;  // a link followed; else a directory a name was looked up in
  std::string path;
  struct stat st;
};

std::string user_text(uid_t uid) {
  if (uid == 0) return "root";
  std::vector<char> buf(4096);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

std::string mode_text(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The components of `path` in order, empty ones left out.
std::deque<std::string> components(const std::string& path) {
  std::deque<std::string> out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

bool trusted(uid_t uid, uid_t owner) { return uid == 0 || uid == owner; }

// Why `seen` breaks the rule; "" when it does not.
std::string judge(const Seen& seen, uid_t owner) {
  const uid_t uid = seen.st.st_uid;
  if (seen.link) {
    if (trusted(uid, owner)) return "";
    return "a link owned by " + user_text(uid) + " leads to a directory of " +
           (owner == 0 ? std::string("root") : "another user (" + user_text(owner) + ")");
  }
  if (!trusted(uid, owner)) {
    return "a directory on the way owned by " + user_text(uid) + ", not by root" +
           (owner == 0 ? std::string() : " or " + user_text(owner));
  }
  const bool sticky_root = uid == 0 && (seen.st.st_mode & S_ISVTX) != 0;
  if ((seen.st.st_mode & 0022) != 0 && !sticky_root) {
    return "a directory on the way writable by group or others (mode " +
           mode_text(seen.st.st_mode) + ")";
  }
  return "";
}

std::string judge_end(const struct stat& st, uid_t owner, WalkEnd end) {
  if (!trusted(st.st_uid, owner)) {
    return "owned by " + user_text(st.st_uid) + ", not by root" +
           (owner == 0 ? std::string() : " or " + user_text(owner));
  }
  if (end == WalkEnd::kPageDir || st.st_uid == 0) {
    if ((st.st_mode & 0022) != 0) {
      return std::string("it is owned by ") + user_text(st.st_uid) +
             " but writable by group or others (mode " + mode_text(st.st_mode) +
             (end == WalkEnd::kPageDir ? ")"
                                       : "; chown it to the BBS user, or chmod go-w it)");
    }
  } else if ((st.st_mode & 0002) != 0) {
    return "it is writable by others (mode " + mode_text(st.st_mode) + "; chmod o-w it)";
  }
  return "";
}

class Walk {
 public:
  ~Walk() {
    for (const Dir& d : stack_) ::close(d.fd);
  }

  WalkResult run(const std::string& path, std::optional<uint32_t> owner, WalkEnd end) {
    WalkResult r;
    if (!open_root(r)) return r;
    std::deque<std::string> todo = components(path);
    int links = 0;
    while (!todo.empty()) {
      const std::string name = todo.front();
      todo.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        if (stack_.size() > 1) pop();
        continue;
      }
      const Dir& parent = stack_.back();
      seen_.push_back({false, parent.path, parent.st});
      const std::string child = joined(parent.path, name);
      int fd;
      do {
        fd = ::openat(parent.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return failed(r, errno);
      struct stat st;
      if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(r, err);
      }
      if (S_ISDIR(st.st_mode)) {
        stack_.push_back({fd, child, st});
        continue;
      }
      if (!S_ISLNK(st.st_mode) || ++links > kMostLinks) {
        ::close(fd);
        return failed(r, S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
      }
      seen_.push_back({true, child, st});
      // The link read is the one checked: through its own handle.
      std::string target(4096, '\0');
      const ssize_t n = ::readlinkat(fd, "", target.data(), target.size());
      const int err = errno;
      ::close(fd);
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) return failed(r, n < 0 ? err : ENOENT);
      target.resize(static_cast<size_t>(n));
      if (target[0] == '/') {
        while (stack_.size() > 1) pop();
      }
      std::deque<std::string> more = components(target);
      todo.insert(todo.begin(), more.begin(), more.end());
    }

    const Dir& last = stack_.back();
    const uid_t trusted_owner = owner ? static_cast<uid_t>(*owner) : last.st.st_uid;
    // A link is named first: it says best where the walk was led astray.
    for (const bool links_first : {true, false}) {
      for (const Seen& s : seen_) {
        if (s.link != links_first) continue;
        const std::string why = judge(s, trusted_owner);
        if (!why.empty()) return refused(r, s.path, why);
      }
    }
    const std::string why = judge_end(last.st, trusted_owner, end);
    if (!why.empty()) return refused(r, last.path, why);
    // Opened for reading (listing, syncing) through the handle checked.
    int fd;
    do {
      fd = ::openat(last.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(r, errno);
    r.fd = fd;
    r.real = last.path;
    return r;
  }

 private:
  bool open_root(WalkResult& r) {
    const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      r.error = errno;
      if (fd >= 0) ::close(fd);
      return false;
    }
    stack_.push_back({fd, "/", st});
    return true;
  }

  void pop() {
    ::close(stack_.back().fd);
    stack_.pop_back();
  }

  static WalkResult& failed(WalkResult& r, int error) {
    r.error = error;
    return r;
  }

  static WalkResult& refused(WalkResult& r, const std::string& path, const std::string& why) {
    r.error = EPERM;
    r.refusal = "refusing " + path + ": " + why;
    return r;
  }

  std::vector<Dir> stack_;
  std::vector<Seen> seen_;
};

}  // namespace

WalkResult walk_to_directory(const std::string& path, const std::string& base,
                             std::optional<uint32_t> owner, WalkEnd end) {
  const bool absolute = !path.empty() && path[0] == '/';
  if (!absolute && base.empty()) {
    WalkResult r;
    r.error = ENOENT;
    return r;
  }
  return Walk().run(absolute ? path : base + "/" + path, owner, end);
}

std::string current_directory_path() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace qlb
