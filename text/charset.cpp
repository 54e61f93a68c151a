#include "text/charset.hpp"

#include "text/text_util.hpp"

namespace qlb {

namespace {
constexpr char kEsc = '\x1b';
constexpr int kUtf8Column = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of a cursor report ESC [ digits ; digits R at `at`, with the column
// in `column`; 0 when there is none there, -1 when `text` ends inside what
// may still become one.
int report_at(const std::string& text, size_t at, int& column) {
  size_t i = at + 1;
  if (i == text.size()) return -1;
  if (text[i++] != '[') return 0;
  int fields = 0;
  for (int value = 0, digits = 0;; ++i) {
    if (i == text.size()) return -1;
    char c = text[i];
    if (is_digit(c) && digits < 4) {
      value = value * 10 + (c - '0');
      ++digits;
    } else if (c == ';' && fields == 0 && digits > 0) {
      fields = 1;
      value = digits = 0;
    } else if (c == 'R' && fields == 1 && digits > 0) {
      column = value;
      return static_cast<int>(i + 1 - at);
    } else {
      return 0;
    }
  }
}
}  // namespace

std::optional<CharsetChoice> parse_charset(const std::string& text) {
  std::string t = kit::to_lower(kit::trim(text));
  if (t == "auto") return CharsetChoice::kAuto;
  if (t == "cp437") return CharsetChoice::kCp437;
  if (t == "utf8" || t == "utf-8") return CharsetChoice::kUtf8;
  return std::nullopt;
}

bool locale_is_utf8(const std::function<const char*(const char*)>& getenv) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    if (!value || !*value) continue;
    std::string v = kit::to_lower(value);
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

void ProbeAnswer::feed(const std::string& bytes) {
  for (char c : bytes) take(c);
}

void ProbeAnswer::keep(char c) {
  if (kept_.size() < kMaxKept)
    kept_ += c;
  else
    ++dropped_;
}

// The report is looked for from each ESC until it is found; `report_` holds
// at most a report's length (ESC [ 4 digits ; 4 digits R), since report_at
// decides by then.
void ProbeAnswer::take(char c) {
  if (answered() || (report_.empty() && c != kEsc)) {
    keep(c);
    return;
  }
  report_ += c;
  int column = 0;
  const int length = report_at(report_, 0, column);
  if (length < 0) return;  // may still become one
  if (length > 0) {
    column_ = column;
    report_.clear();
    return;
  }
  // No report starts here: its first byte was typed; the rest is looked at again.
  const std::string rest = report_.substr(1);
  keep(report_.front());
  report_.clear();
  for (char r : rest) take(r);
}

Charset ProbeAnswer::charset() const {
  return column_ == kUtf8Column ? Charset::kUtf8 : Charset::kCp437;
}

}  // namespace qlb
