/*
 * Text and file helpers that hold no state between calls. Trimming feeds the number parser, and
 * lower-casing feeds the directory search. Input that does not fit shows in the result: an empty
 * optional, an empty string, or false with a reason.
 */
#include "text/text_util.hpp"

#include <climits>

namespace qlb::kit {

namespace {
// Blanks, tabs, CR and DOS end-of-file marks (Ctrl-Z) all count as padding.
bool is_padding(unsigned char c) { return c <= ' ' || c == 127; }
}  // namespace

std::string trim(const std::string& s) {
  // The result is [b, e); a string of padding only ends with b == e and gives "". Bytes above 127
  // are kept.
  size_t b = 0, e = s.size();
  while (b < e && is_padding(s[b])) ++b;
  while (e > b && is_padding(s[e - 1])) --e;
  return s.substr(b, e - b);
}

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

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final LF adds no empty line: "a\r\n\nb\n" gives "a", "", "b". Empty text gives no lines.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t len = end - start;
    // The len test keeps an empty first line from indexing before the text.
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
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
    // Testing after each digit keeps v small enough that the next multiplication cannot overflow,
    // however long the input.
    if (v > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(negative ? -v : v);
}

std::string excerpt(const std::string& text, size_t max) {
  std::string out;
  for (char c : text.substr(0, max)) out += c >= ' ' && c < 127 ? c : '?';
  return text.size() > max ? out + "..." : out;
}

// `out` counts only when the result is true; a failed read or an oversized file can leave filler
// or partial data in it.
bool read_small_file(const DataDir& base, const std::string& path, size_t limit, std::string& out,
                     std::string& error) {
  try {
    const File file = base.open_file(path, Access::kRead, Links::kFollow, 0);
    // One byte more than allowed tells a file that is too large.
    out.assign(limit + 1, '\0');
    out.resize(file.read_at(out.data(), out.size(), 0, 0, path));
  } catch (const FileError& e) {
    error = e.reason;
    return false;
  }
  if (out.size() > limit) {
    // A huge file named like a drop file is not one.
    error = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

std::string find_name_ignoring_case(const DataDir& dir, const std::string& name) {
  std::string found;
  const std::string wanted = to_lower(name);
  // Among several inexact matches the last one listed wins, because the search ends early only on
  // the exact spelling.
  for (const std::string& entry : dir.list()) {
    if (to_lower(entry) != wanted) continue;
    found = entry;
    // Prefer the exact spelling when several cases exist side by side.
    if (found == name) break;
  }
  return found;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  // An absolute name replaces `dir` instead of being appended.
  if (!name.empty() && name[0] == '/') return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace qlb::kit
