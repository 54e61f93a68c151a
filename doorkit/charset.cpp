#include "doorkit/charset.hpp"

#include "doorkit/text_util.hpp"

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
  kept_ += bytes;
  if (answered()) return;
  // Look for the report from the first ESC not yet ruled out; a report cut
  // off at the end of the bytes is looked at again when the rest comes.
  for (size_t at = kept_.find(kEsc, scan_from_); at != std::string::npos;
       at = kept_.find(kEsc, at + 1)) {
    int column = 0;
    int length = report_at(kept_, at, column);
    if (length < 0) {
      scan_from_ = at;
      return;
    }
    if (length > 0) {
      column_ = column;
      kept_.erase(at, static_cast<size_t>(length));
      return;
    }
  }
  scan_from_ = kept_.size();
}

Charset ProbeAnswer::charset() const {
  return column_ == kUtf8Column ? Charset::kUtf8 : Charset::kCp437;
}

}  // namespace qlb
