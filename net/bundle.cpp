/*
 * Turns a Bundle into its one text form and back. encode_bundle writes the header, the items and a
 * closing checksum. decode_bundle tests size and checksum first, then reads the header and items
 * in order through one shared position, which next_line and decode_item move past what they took.
 * The first fault ends the reading, with its reason left in `why`.
 */
#include "net/bundle.hpp"

#include "library/layout.hpp"
#include "net/sha256.hpp"

namespace qlb::net {

namespace {

// `record` must already be full length, because substr throws when the offset lies past its end;
// review_fault tests the length first.
std::string field(const std::string& record, int k) {
  return record.substr(static_cast<size_t>(entry_offset(k)), static_cast<size_t>(kEntryWidth[k]));
}

// The empty string fails, so callers may pass what succeeds to stoi or stol, or look at its first
// character.
bool all_digits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

bool real_date(const std::string& d) {
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  const std::string mm = d.substr(0, 2), dd = d.substr(3, 2), yyyy = d.substr(6, 4);
  if (!all_digits(mm) || !all_digits(dd) || !all_digits(yyyy)) return false;
  static const int kMonthLength[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int month = std::stoi(mm), day = std::stoi(dd);
  // The month is tested before it indexes the table, so 00 or 13 stops there. 04-31-1995 fails
  // because kMonthLength[3] is 30.
  return month >= 1 && month <= 12 && day >= 1 && day <= kMonthLength[month - 1];
}

// Capitals are refused because ids are compared as text: the same digest in capitals would be
// another ledger key.
bool hex_id(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// An address exactly as encode_bundle writes it (no blanks, domain or
// leading zeros): a bundle has one spelling, so what was checked is what
// was read.
std::optional<Address> exact_address(const std::string& text) {
  const auto a = parse_address(text);
  // "21:1/100@net" parses, but text() gives "21:1/100", so it is refused.
  if (!a || a->text() != text) return std::nullopt;
  return a;
}

// Reads one LF-ended line at `pos` (no CR, at most 200 bytes).
bool next_line(const std::string& bytes, size_t& pos, std::string& line) {
  const size_t end = bytes.find('\n', pos);
  // On failure `pos` and `line` stay as they were. The 200 bytes do not count the LF.
  if (end == std::string::npos || end - pos > 200) return false;
  line = bytes.substr(pos, end - pos);
  pos = end + 1;
  return true;
}

// "WORD rest": the rest when `line` starts with the word and a blank.
bool after(const std::string& line, const std::string& word, std::string& rest) {
  // The blank is part of the comparison, so "DELETED x" does not pass for DELETE. A line shorter
  // than the word just compares unequal.
  if (line.compare(0, word.size() + 1, word + " ") != 0) return false;
  rest = line.substr(word.size() + 1);
  return true;
}

std::optional<Item> decode_item(const std::string& bytes, size_t& pos, std::string& why) {
  std::string line, rest;
  if (!next_line(bytes, pos, line)) {
    why = "an item is cut short";
    return std::nullopt;
  }
  Item item;
  if (after(line, "REVIEW", rest)) {
    const auto origin = exact_address(rest);
    if (!origin) {
      why = "a review with a bad origin address";
      return std::nullopt;
    }
    // next_line leaves `pos` at or before the end, so the subtraction cannot wrap. The extra byte
    // is the LF after the record, and the size test must come first to keep the index in range.
    if (bytes.size() - pos < static_cast<size_t>(kReviewLen) + 1 ||
        bytes[pos + kReviewLen] != '\n') {
      why = "a review record that is not " + std::to_string(kReviewLen) + " bytes";
      return std::nullopt;
    }
    item.origin = *origin;
    item.record = bytes.substr(pos, kReviewLen);
    pos += kReviewLen + 1;
    const std::string fault = review_fault(item.record);
    if (!fault.empty()) {
      why = "a review with " + fault;
      return std::nullopt;
    }
    // A REVIEW line carries no id; computing it here means id and record cannot disagree.
    item.id = review_id(item.record);
    return item;
  }
  if (after(line, "DELETE", rest)) {
    const size_t blank = rest.find(' ');
    const auto origin =
        blank == std::string::npos ? std::nullopt : exact_address(rest.substr(blank + 1));
    item.kind = Item::kDelete;
    // With no blank this takes all of `rest`, but `origin` is then none and the line is refused
    // below.
    item.id = rest.substr(0, blank);
    if (!origin || !hex_id(item.id)) {
      why = "a bad delete line";
      return std::nullopt;
    }
    item.origin = *origin;
    return item;
  }
  why = "an unknown item";
  return std::nullopt;
}

}  // namespace

std::string review_id(const std::string& record) { return sha256_hex(record); }

std::string review_fault(const std::string& record) {
  if (record.size() != static_cast<size_t>(kReviewLen)) return "a record of the wrong length";
  // The unsigned type matters: as signed chars, bytes from 128 up would be negative and be refused
  // as control characters.
  for (unsigned char c : record) {
    if (c < 32 || c == 127) return "a control character";
    if (c == '"') return "a double quote";
  }
  if (is_blank(field(record, kTitle))) return "a blank title";
  if (is_blank(field(record, kReviewer))) return "a blank reviewer";
  const std::string subject = field(record, kSubject);
  // One leading blank and the trailing ones are dropped, so " 7" is tested as "7". A blank field
  // leaves nothing, which all_digits refuses before number_value is asked.
  const std::string digits = trim_right(subject.substr(subject[0] == ' ' ? 1 : 0));
  if (!all_digits(digits) || number_value(subject) < 1 || number_value(subject) > 99) {
    return "a subject out of range";
  }
  const std::string type = field(record, kBookType);
  if (type != "1" && type != "2" && type != "3") return "a type of book out of range";
  if (!real_date(field(record, kEntryDate))) return "a bad entry date";
  return "";
}

// Nothing is checked here: a record of another length than kReviewLen, or more than kMaxItems
// items, gives a bundle that decode_bundle refuses.
std::string encode_bundle(const Bundle& b) {
  std::string out = std::string(kBundleMagic) + "\n";
  out += "FROM " + b.from.text() + "\n";
  out += "TO " + b.to.text() + "\n";
  out += "ITEMS " + std::to_string(b.items.size()) + "\n";
  for (const Item& item : b.items) {
    if (item.kind == Item::kReview) {
      out += "REVIEW " + item.origin.text() + "\n" + item.record + "\n";
    } else {
      out += "DELETE " + item.id + " " + item.origin.text() + "\n";
    }
  }
  return out + "END " + sha256_hex(out) + "\n";
}

std::optional<Bundle> decode_bundle(const std::string& bytes, std::string& why) {
  if (bytes.size() > static_cast<size_t>(kMaxBundleBytes)) {
    why = "too large";
    return std::nullopt;
  }
  // The checksum first: it covers everything, so a torn or altered file is
  // refused before any of its contents is believed.
  const size_t end = bytes.rfind("\nEND ", bytes.size() >= 2 ? bytes.size() - 2 : 0);
  // The order matters: empty input finds no END and stops before back(). The 5 skips "\nEND " and
  // the 6 also leaves out the last LF: with `end` at 100 and 64 digits the size is 170, and 170 -
  // 100 - 6 = 64.
  if (end == std::string::npos || bytes.back() != '\n' ||
      bytes.substr(end + 5, bytes.size() - end - 6) != sha256_hex(bytes.substr(0, end + 1))) {
    why = "a bad checksum or no END line";
    return std::nullopt;
  }
  const std::string body = bytes.substr(0, end + 1);
  size_t pos = 0;
  std::string line, rest;
  if (!next_line(body, pos, line) || line != kBundleMagic) {
    why = "not a version 1 bundle";
    return std::nullopt;
  }
  Bundle b;
  std::optional<Address> from, to;
  if (next_line(body, pos, line) && after(line, "FROM", rest)) from = exact_address(rest);
  if (next_line(body, pos, line) && after(line, "TO", rest)) to = exact_address(rest);
  if (!from || !to) {
    why = "a bad FROM or TO line";
    return std::nullopt;
  }
  b.from = *from;
  b.to = *to;
  long count = -1;
  // Five digits at most keep stol in range. "007" is refused so that a count has one spelling; any
  // failure leaves -1 for the test below.
  if (next_line(body, pos, line) && after(line, "ITEMS", rest) && all_digits(rest) &&
      rest.size() <= 5 && (rest[0] != '0' || rest == "0")) {
    count = std::stol(rest);
  }
  if (count < 0 || count > kMaxItems) {
    why = "a bad ITEMS line";
    return std::nullopt;
  }
  for (long i = 0; i < count; ++i) {
    auto item = decode_item(body, pos, why);
    if (!item) return std::nullopt;
    b.items.push_back(std::move(*item));
  }
  // A count lower than the items present leaves bytes over and is refused here; one too high fails
  // in decode_item.
  if (pos != body.size()) {
    why = "more than its items";
    return std::nullopt;
  }
  return b;
}

}  // namespace qlb::net
