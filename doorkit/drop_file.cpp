#include "doorkit/drop_file.hpp"

#include <algorithm>
#include <vector>

#include "text/text_util.hpp"

namespace qlb {

namespace {

// Real drop files are a few hundred bytes.
constexpr size_t kMaxDropBytes = 16 * 1024;

// Numbered (from 1) access to a drop file's lines, with errors naming it.
class Lines {
 public:
  Lines(const std::string& text, const std::string& path)
      : lines_(kit::split_lines(text)), path_(path) {
    if (kit::trim(text).empty()) fail("the file is empty");
  }

  size_t count() const { return lines_.size(); }
  std::string at(size_t n) const { return n <= lines_.size() ? kit::trim(lines_[n - 1]) : ""; }

  void require(size_t n, const char* what) const {
    if (lines_.size() < n)
      fail("only " + std::to_string(lines_.size()) + (lines_.size() == 1 ? " line" : " lines") +
           "; line " + std::to_string(n) + " (" + what + ") is missing");
  }

  // The number on line n; `fallback` when the line is missing or empty.
  int number(size_t n, const char* what, int fallback) const {
    std::string t = at(n);
    if (t.empty()) return fallback;
    std::optional<int> v = kit::parse_int(t);
    if (!v)
      fail("line " + std::to_string(n) + " (" + what + ") is \"" + kit::excerpt(t) +
           "\", not a number");
    return *v;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw DropFileError(path_ + ": " + what);
  }

 private:
  std::vector<std::string> lines_;
  std::string path_;
};

void split_name(const std::string& full, std::string& first, std::string& last) {
  std::string t = kit::trim(full);
  size_t blank = t.find(' ');
  first = t.substr(0, blank);
  last = blank == std::string::npos ? "" : kit::trim(t.substr(blank + 1));
}

int clamp_minutes(int m) { return std::clamp(m, 0, kMaxMinutes); }

bool is_com0(const std::string& port) {
  std::string p = kit::to_upper(port);
  return p == "COM0" || p == "COM0:";
}

DropInfo parse_door32(const Lines& l) {
  DropInfo d;
  l.require(6, "caller's real name");
  d.comm_type = l.number(1, "comm type", 0);
  if (d.comm_type < 0 || d.comm_type > 2)
    l.fail("line 1 (comm type) is " + std::to_string(d.comm_type) + ", expected 0, 1 or 2");
  d.local = d.comm_type == 0;
  int handle = l.number(2, "comm handle", -1);
  // Only a socket handle is ours to use; comm type 2 with -1 means stdio.
  d.handle = d.comm_type == 2 && handle >= 0 ? handle : -1;
  d.caller_name = !l.at(6).empty() ? l.at(6) : l.at(7);
  if (d.caller_name.empty()) l.fail("lines 6 and 7 (caller's name and alias) are empty");
  d.security_level = l.number(8, "security level", 0);
  int minutes = l.number(9, "minutes left", kDefaultMinutes);
  // WWIV writes this line in seconds; it names itself on line 4. From other
  // BBSes a figure beyond a day can only be seconds too.
  const bool wwiv = kit::to_upper(l.at(4)).rfind("WWIV", 0) == 0;
  if (wwiv || minutes > kDoor32MaxMinutes) minutes /= 60;
  d.minutes_left = clamp_minutes(minutes);
  d.ansi = l.number(10, "emulation", 1) != 0;
  d.node = l.number(11, "node", 0);
  return d;
}

DropInfo parse_door_sys(const Lines& l) {
  DropInfo d;
  // Line 14, the caller's password, is never read: nothing of it goes into
  // DropInfo, a message or the log. (Its bytes stay in the file's text
  // until that is freed, as they stay in the file the BBS wrote.)
  l.require(10, "caller's name");
  d.local = is_com0(l.at(1));
  d.node = l.number(4, "node", 0);
  d.caller_name = !l.at(10).empty() ? l.at(10) : l.at(36);
  if (d.caller_name.empty()) l.fail("line 10 (caller's name) is empty");
  d.security_level = l.number(15, "security level", 0);
  int seconds = l.number(18, "seconds left", kDefaultMinutes * 60);
  d.minutes_left = clamp_minutes(l.number(19, "minutes left", seconds / 60));
  std::string graphics = kit::to_upper(l.at(20));
  d.ansi = graphics != "NG" && graphics != "7E";
  split_name(l.at(35), d.sysop_first_name, d.sysop_last_name);
  return d;
}

DropInfo parse_dorinfo(const Lines& l) {
  DropInfo d;
  l.require(7, "caller's first name");
  d.bbs_name = l.at(1);
  d.sysop_first_name = l.at(2);
  d.sysop_last_name = l.at(3);
  // A BBS whose sysop has a one-word name may write it as both first and
  // last name; it is one name.
  if (d.sysop_last_name == d.sysop_first_name) d.sysop_last_name.clear();
  d.local = is_com0(l.at(4));
  d.caller_name = kit::trim(l.at(7) + " " + l.at(8));
  if (d.caller_name.empty()) l.fail("line 7 (caller's first name) is empty");
  d.ansi = l.at(10) != "0";
  d.security_level = l.number(11, "security level", 0);
  d.minutes_left = clamp_minutes(l.number(12, "minutes left", kDefaultMinutes));
  return d;
}

bool is_directory(const DataDir& base, const std::string& path) {
  const std::optional<FileInfo> st = base.stat(path, Links::kFollow);
  return st && st->directory;
}

}  // namespace

std::optional<DropKind> drop_kind_for_name(const std::string& file_name) {
  std::string base = kit::to_lower(file_name.substr(file_name.find_last_of(kPathSeparators) + 1));
  if (base == "door32.sys") return DropKind::kDoor32;
  if (base == "door.sys") return DropKind::kDoorSys;
  if (base.size() == 12 && base.compare(0, 7, "dorinfo") == 0 && base.compare(8, 4, ".def") == 0)
    return DropKind::kDorinfo;
  return std::nullopt;
}

char dorinfo_node_char(int node) {
  if (node >= 1 && node <= 9) return static_cast<char>('0' + node);
  if (node >= 10 && node <= 35) return static_cast<char>('A' + node - 10);
  return '1';
}

DropInfo parse_drop_file(DropKind kind, const std::string& text, const std::string& path) {
  Lines lines(text, path);
  DropInfo d = kind == DropKind::kDoor32    ? parse_door32(lines)
               : kind == DropKind::kDoorSys ? parse_door_sys(lines)
                                            : parse_dorinfo(lines);
  d.kind = kind;
  d.path = path;
  return d;
}

std::string locate_drop_file(const DataDir& base, const std::string& path, int node) {
  if (!is_directory(base, path)) {
    // A named file may exist in another case ("DOOR32.SYS" for door32.sys).
    if (base.stat(path, Links::kFollow)) return path;
    size_t slash = path.find_last_of(kPathSeparators);
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string found = kit::find_name_ignoring_case(base.open_subdir(dir), path.substr(slash + 1));
    return found.empty() ? path : kit::join_path(dir, found);
  }
  const DataDir in = base.open_subdir(path);
  std::string dorinfo = std::string("DORINFO") + dorinfo_node_char(node) + ".DEF";
  for (const std::string& name :
       {std::string("DOOR32.SYS"), std::string("DOOR.SYS"), dorinfo, std::string("DORINFO1.DEF")}) {
    std::string found = kit::find_name_ignoring_case(in, name);
    if (!found.empty()) return kit::join_path(path, found);
  }
  if (!in.is_open()) throw DropFileError(path + ": cannot be read (" + in.open_error() + ")");
  throw DropFileError(path + ": no DOOR32.SYS, DOOR.SYS or " + dorinfo + " in this directory");
}

DropInfo read_drop_file(const DataDir& base, const std::string& path, int node,
                        const std::string& reader) {
  std::string file = locate_drop_file(base, path, node);
  std::optional<DropKind> kind = drop_kind_for_name(file);
  if (!kind)
    throw DropFileError(file + ": not a drop file name (DOOR32.SYS, DOOR.SYS or DORINFOx.DEF)");
  std::string text, error;
  if (!kit::read_small_file(base, file, kMaxDropBytes, text, error))
    throw DropFileError(file + ": cannot be read" + (reader.empty() ? "" : " by " + reader) + " (" +
                        error + ")");
  return parse_drop_file(*kind, text, file);
}

DropInfo read_drop_file(const std::string& path, int node) {
  return read_drop_file(DataDir::current(), path, node);
}

}  // namespace qlb
