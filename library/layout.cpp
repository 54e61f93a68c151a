#include "library/layout.hpp"

#include <climits>

namespace qlb {

std::string fit(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

// Both test bytes without a branch for each, so that the compiler can test
// many at a time: QLB-SORT runs them over every record of the library.
bool is_blank(std::string_view text) {
  // In blocks of 64 bytes: a review is told from a blank record by its first.
  constexpr size_t kBlock = 64;
  unsigned char other = 0;
  size_t i = 0;
  for (; i + kBlock <= text.size(); i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) other |= static_cast<unsigned char>(text[i + k] ^ ' ');
    if (other != 0) return false;
  }
  for (; i < text.size(); ++i) other |= static_cast<unsigned char>(text[i] ^ ' ');
  return other == 0;
}

std::string trim_right(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(end == text.npos ? std::string_view() : text.substr(0, end + 1));
}

long number_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Clamp rather than overflow: a field of garbage digits must not wrap. The
  // check comes before the multiplication, as long may be 32 bits wide.
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
  }
  return negative ? -value : value;
}

bool holds_control_byte(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    any |= static_cast<unsigned char>((b < 32) | (b == 127));
  }
  return any != 0;
}

bool can_be_review(std::string_view record) {
  std::string padded;
  if (record.size() < static_cast<size_t>(kReviewLen)) padded = fit(record, kReviewLen);
  const std::string_view r = padded.empty() ? record : std::string_view(padded);
  const std::string_view date = r.substr(entry_offset(kEntryDate), kEntryWidth[kEntryDate]);
  return !holds_control_byte(r.substr(entry_offset(kTitle), kEntryWidth[kTitle])) &&
         !holds_control_byte(r.substr(entry_offset(kReviewer), kEntryWidth[kReviewer])) &&
         !holds_control_byte(date);
}

std::string readable_review(std::string_view record) {
  return can_be_review(record) ? fit(record, kReviewLen) : std::string(kReviewLen, ' ');
}

// Both read the fields in place: QLB-SORT derives them for every record.
std::string derived_index(std::string_view record) {
  if (record.size() < static_cast<size_t>(kReviewLen) || !can_be_review(record)) {
    return index_bytes(index_from_review(review_from_bytes(readable_review(record))));
  }
  const std::string_view date = record.substr(entry_offset(kEntryDate), 10);
  std::string out(record.substr(entry_offset(kSubject), 3));
  out.append(date.substr(0, 2)).append(date.substr(3, 2)).append(date.substr(6, 4));
  return out;
}

std::string derived_title(std::string_view record) {
  if (record.size() < static_cast<size_t>(kReviewLen) || !can_be_review(record)) {
    return title_bytes(review_from_bytes(readable_review(record)));
  }
  return std::string(record.substr(entry_offset(kTitle), kTitleLen));
}

std::string review_bytes(const ReviewRecord& r) {
  std::string out;
  out.reserve(kReviewLen);
  for (int k = 1; k <= kEntries; ++k) out += fit(r[k], kEntryWidth[k]);
  return out;
}

ReviewRecord review_from_bytes(std::string_view bytes) {
  const std::string full = fit(bytes, kReviewLen);
  ReviewRecord r;
  for (int k = 1; k <= kEntries; ++k) r[k] = full.substr(entry_offset(k), kEntryWidth[k]);
  return r;
}

namespace {
// Characters first..first+count-1 (from 1) of `s`, as far as `s` reaches.
std::string_view piece(std::string_view s, size_t first, size_t count) {
  if (first - 1 >= s.size()) return {};
  return s.substr(first - 1, count);
}
}  // namespace

IndexRecord index_from_review(const ReviewRecord& r) {
  const std::string_view date = r[kEntryDate];
  std::string index_date;
  index_date += piece(date, 1, 2);
  index_date += piece(date, 4, 2);
  index_date += piece(date, 7, 4);
  return IndexRecord{fit(r[kSubject], 2), fit(r[kBookType], 1), fit(index_date, 8)};
}

std::string index_bytes(const IndexRecord& r) {
  return fit(r.subject, 2) + fit(r.book_type, 1) + fit(r.index_date, 8);
}

IndexRecord index_from_bytes(std::string_view bytes) {
  if (bytes.size() < static_cast<size_t>(kIndexLen)) return index_from_bytes(fit(bytes, kIndexLen));
  return IndexRecord{std::string(bytes.substr(0, 2)), std::string(bytes.substr(2, 1)),
                     std::string(bytes.substr(3, 8))};
}

std::string title_bytes(const ReviewRecord& r) { return fit(r[kTitle], kTitleLen); }

std::string free_bulletin_slot() {
  return std::string(kLineTextLen, '.') + bulletin_number_field(0);
}

std::string bulletin_line_text(std::string_view title, std::string_view date) {
  std::string text(title.substr(0, kLineTextLen - 10));
  text.resize(kLineTextLen - 10, '.');
  text += date;
  return fit(text, kLineTextLen);
}

std::string bulletin_number_field(long record_number) {
  // Up to four digits keep a leading blank; five (10000..32767) fill the field.
  std::string digits = std::to_string(record_number);
  if (digits.size() >= static_cast<size_t>(kRecordNumberLen)) {
    return digits.substr(digits.size() - kRecordNumberLen);
  }
  return std::string(kRecordNumberLen - digits.size(), ' ') + digits;
}

}  // namespace qlb
