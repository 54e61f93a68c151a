/*
 * Trims, changes case, splits and parses text, and reads whole files or finds their names in a
 * directory. No state is kept between calls, and failure comes back as false, nullopt or an empty
 * string. parse_int relies on trim and the directory lookup on to_lower, so a change to either
 * helper alters what those two accept.
 */
#include "doorkit/text_util.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace qlb::kit {

namespace {
// Blanks, tabs, CR and DOS end-of-file marks (Ctrl-Z) all count as padding.
bool is_padding(unsigned char c) { return c <= ' ' || c == 127; }
}  // namespace

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_padding(s[b])) ++b;
  while (e > b && is_padding(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Changes ASCII letters alone, so bytes above 127 pass through untouched whatever the locale.
std::string to_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string to_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A final LF adds no empty line, but an LF inside the text does: "a\r\n\nb\n" gives "a", "" and
// "b". Empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t len = end - start;
    if (len > 0 && text[end - 1] == '\r') --len;
    lines.push_back(text.substr(start, len));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::optional<int> parse_int(const std::string& text) {
  std::string t = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // Catches both blank text and a lone sign, which would otherwise come out as 0.
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
    // Tested after each digit, so v stops growing long before a long long could overflow, however
    // many digits follow.
    if (v > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(negative ? -v : v);
}

bool read_small_file(const std::string& path, size_t limit, std::string& out, std::string& error,
                     int* err_no) {
  // O_NONBLOCK: a FIFO under the name must not hold the start up; only a
  // regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (err_no) *err_no = errno;
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  // The open descriptor is examined, not the path, so the file checked is the one read even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (err_no) *err_no = EINVAL;
    error = "not a regular file";
    ::close(fd);
    return false;
  }
  // A failure before this point leaves `out` as it was; a later one leaves the bytes read so far.
  out.clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (err_no) *err_no = errno;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // A file of exactly `limit` bytes passes. Checking per block keeps the excess held in memory
    // to one buffer.
    if (out.size() > limit) {
      // A directory or a huge file named like a drop file is not one.
      if (err_no) *err_no = EFBIG;
      error = "larger than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

std::string find_name_ignoring_case(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string found, wanted = to_lower(name);
  // Without an exact match the whole directory is scanned and the last match in directory order
  // wins.
  while (dirent* e = ::readdir(d)) {
    if (to_lower(e->d_name) == wanted) {
      found = e->d_name;
      // Prefer the exact spelling when several cases exist side by side.
      if (found == name) break;
    }
  }
  ::closedir(d);
  return found;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  // An absolute name ignores `dir`.
  if (!name.empty() && name[0] == '/') return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace qlb::kit
