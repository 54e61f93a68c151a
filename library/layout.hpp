// Byte layouts of the data files. Every field is text, left-justified and
// blank-filled to its width; records follow each other with no separators.
//
// REVIEW.QLD  1234 bytes: entries 1..22 (widths in kEntryWidth)
// INDEX.QLD     11 bytes: subject(2) book_type(1) index_date(8, MMDDYYYY)
// TITLE.QLD     60 bytes: title(60)
// LATEST.QLD    77 bytes: line_text(72) record_number(5, right-aligned)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlb {

// The data files, in the data directory.
constexpr char kReviewName[] = "REVIEW.QLD";
constexpr char kIndexName[] = "INDEX.QLD";
constexpr char kTitleName[] = "TITLE.QLD";
constexpr char kLatestName[] = "LATEST.QLD";

constexpr int kEntries = 22;
constexpr int kHeaderEntries = 8;
constexpr int kTextLines = 14;
constexpr int kTextWidth = 73;
constexpr int kReviewerWidth = 29;
constexpr int kOtherHeaderWidths = 10 + 60 + 2 + 1 + 60 + 40 + 10;

// Width of entry k (1..22) of a review record.
// clang-format off
constexpr std::array<int, kEntries + 1> kEntryWidth = {
    0, 10, 60, 2, 1, 60, 40, kReviewerWidth, 10,
    73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73};
// clang-format on

constexpr int entry_offset(int k) {
  int off = 0;
  for (int i = 1; i < k; ++i) off += kEntryWidth[i];
  return off;
}

constexpr int kReviewLen = kTextLines * kTextWidth + kReviewerWidth + kOtherHeaderWidths;
constexpr int kIndexLen = 11;
constexpr int kTitleLen = 60;
constexpr int kBulletinLen = 77;
constexpr int kLineTextLen = 72;
constexpr int kRecordNumberLen = 5;
constexpr int kBulletinEntries = 10;

static_assert(14 * 73 + 29 + 183 == 1234);
static_assert(kReviewLen == 1234);
static_assert(entry_offset(2) == 10 && entry_offset(3) == 70 && entry_offset(4) == 72);
static_assert(entry_offset(5) == 73 && entry_offset(6) == 133 && entry_offset(7) == 173);
static_assert(entry_offset(8) == 202 && entry_offset(9) == 212);
static_assert(entry_offset(kEntries + 1) == kReviewLen);
static_assert(2 + 1 + 8 == kIndexLen);
static_assert(kLineTextLen + kRecordNumberLen == kBulletinLen);

// Entry numbers of the header.
enum Entry : int {
  kCopyrightDate = 1,
  kTitle = 2,
  kSubject = 3,
  kBookType = 4,
  kAuthors = 5,
  kPublisher = 6,
  kReviewer = 7,
  kEntryDate = 8,
  kFirstTextLine = 9,
};

// One review in memory: entries 1..22 as variable-length text (entry[0]
// unused). Loaded reviews have every entry at full field width.
struct ReviewRecord {
  std::array<std::string, kEntries + 1> entry;
  std::string& operator[](int k) { return entry[k]; }
  const std::string& operator[](int k) const { return entry[k]; }
  void clear() {
    for (auto& e : entry) e.clear();
  }
};

struct IndexRecord {
  std::string subject;     // 2
  std::string book_type;   // 1
  std::string index_date;  // 8, MMDDYYYY
};

// `text` cut or blank-filled to `width`.
std::string fit(std::string_view text, int width);
// True when `text` holds only blanks (or is empty).
bool is_blank(std::string_view text);
// Text with trailing blanks removed.
std::string trim_right(std::string_view text);
// The numeric value of text: leading blanks skipped, an optional sign, then
// digits up to the first character that cannot continue; no digits gives 0.
// Clamped to the range of int.
long number_value(std::string_view text);

// A record the door could have written. The door writes no control byte
// (0..31) and no DEL (127) in any field; CP437 text (128..255) is a
// caller's, and any other byte may be in older files. A REVIEW
// record with such a byte in its title, reviewer or entry date (zeros a lost
// write left, say) cannot be a review: the door reads it as a blank record,
// its INDEX and TITLE records are derived as blanks, and QLB-SORT drops it.
bool can_be_review(std::string_view review_record);
// An INDEX or TITLE record holding such a byte reads as blanks.
bool holds_control_byte(std::string_view text);
// The record as the door reads it: blanks when it cannot be a review.
std::string readable_review(std::string_view review_record);
// INDEX and TITLE records derived from a REVIEW record (blanks for one that
// cannot be a review).
std::string derived_index(std::string_view review_record);
std::string derived_title(std::string_view review_record);

// Record images.
std::string review_bytes(const ReviewRecord& r);
ReviewRecord review_from_bytes(std::string_view bytes);  // short input: blank-padded
IndexRecord index_from_review(const ReviewRecord& r);
std::string index_bytes(const IndexRecord& r);
IndexRecord index_from_bytes(std::string_view bytes);
std::string title_bytes(const ReviewRecord& r);

// Bulletin entries.
struct BulletinEntry {
  std::string line_text;      // 72
  std::string record_number;  // 5, right-aligned
};
std::string free_bulletin_slot();  // 72 full stops, "    0"
std::string bulletin_line_text(std::string_view title, std::string_view date);
std::string bulletin_number_field(long record_number);  // right-aligned in 5

}  // namespace qlb
