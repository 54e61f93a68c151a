// The library's data files with arbitrary bytes and lengths (the input form
// is described in library_input.hpp): REVIEW.QLD, INDEX.QLD, TITLE.QLD,
// LATEST.QLD and a commit record left by QLB-SORT. Opening them and every
// read over the record count works or fails with a FileError; the reads agree
// with each other; a bulletin update moves the entries as documented; a new
// review reads back as stored.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/library_input.hpp"
#include "library/bulletin.hpp"
#include "library/file_error.hpp"
#include "library/layout.hpp"
#include "library/review_files.hpp"

namespace {

using qlb::fuzz::kLibraryFileNames;
using qlb::fuzz::length_of;
using qlb::fuzz::ScratchDir;
using Input = qlb::fuzz::LibraryInput;

constexpr char kPageName[] = "BULLETIN.TXT";
constexpr char kToday[] = "12-16-2026";

// ---- Record reads -------------------------------------------------------

// Record n (from 1) of a file as its bytes lie on disk, blank-padded past
// the end: what every read of the library must give.
std::string raw_record(const ScratchDir& dir, int file, int n, size_t len) {
  std::string bytes(len, ' ');
  const int fd = ::open(dir.file(kLibraryFileNames[file]).c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "cannot open %s", kLibraryFileNames[file]);
  const ssize_t got = ::pread(fd, bytes.data(), len, static_cast<off_t>(n - 1) * len);
  ::close(fd);
  FUZZ_CHECK(got >= 0, "cannot read %s", kLibraryFileNames[file]);
  return bytes;
}

void check_review(const qlb::ReviewRecord& r, int n) {
  for (int k = 1; k <= qlb::kEntries; ++k) {
    FUZZ_CHECK(static_cast<int>(r[k].size()) == qlb::kEntryWidth[k],
               "record %d entry %d is %zu bytes", n, k, r[k].size());
  }
}

void check_index(const qlb::IndexRecord& r, int n) {
  FUZZ_CHECK(r.subject.size() == 2 && r.book_type.size() == 1 && r.index_date.size() == 8,
             "index record %d has fields of %zu, %zu, %zu bytes", n, r.subject.size(),
             r.book_type.size(), r.index_date.size());
}

std::string index_text(const qlb::IndexRecord& r) { return r.subject + r.book_type + r.index_date; }

// An INDEX or TITLE record as the library reads it.
std::string as_read(std::string raw) {
  if (qlb::holds_control_byte(raw)) raw.assign(raw.size(), ' ');
  return raw;
}

// The record numbers worth reading: the first few, the last few, one past.
std::vector<int> sample_records(int count) {
  std::vector<int> ns;
  for (int n = 1; n <= std::min(count + 1, 8); ++n) ns.push_back(n);
  for (int n = std::max(9, count - 2); n <= count + 1; ++n) ns.push_back(n);
  ns.erase(std::remove_if(ns.begin(), ns.end(), [](int n) { return n > qlb::kMaxRecords; }),
           ns.end());
  return ns;
}

void check_reads(qlb::ReviewFiles& files, const Input& in, const ScratchDir& dir) {
  const int count = files.record_count();
  const off_t length = length_of(dir.file(kLibraryFileNames[0]));
  FUZZ_CHECK(count == qlb::record_count_for_length(length), "record_count %d for %lld bytes", count,
             static_cast<long long>(length));
  FUZZ_CHECK(files.refresh_record_count() == count, "refresh changed the count");
  FUZZ_CHECK(count >= 0 && count <= qlb::kMaxRecords, "record_count %d", count);

  for (int n : sample_records(count)) {
    const qlb::ReviewRecord review = files.load_review(n);
    check_review(review, n);
    // A record that cannot be a review (a control byte in its title, reviewer
    // or date) reads as blanks, as do INDEX and TITLE records holding one.
    FUZZ_CHECK(qlb::review_bytes(review) ==
                   qlb::readable_review(raw_record(dir, qlb::fuzz::kReview, n, qlb::kReviewLen)),
               "review %d differs from its bytes in REVIEW.QLD", n);
    const qlb::IndexRecord index = files.read_index_record(n);
    check_index(index, n);
    FUZZ_CHECK(index_text(index) == as_read(raw_record(dir, qlb::fuzz::kIndex, n, qlb::kIndexLen)),
               "index record %d differs from INDEX.QLD", n);
    FUZZ_CHECK(files.read_title_record(n) ==
                   as_read(raw_record(dir, qlb::fuzz::kTitle, n, qlb::kTitleLen)),
               "title %d differs from TITLE.QLD", n);
  }
  for (int n : {0, -1, qlb::kMaxRecords + 1}) {
    try {
      files.load_review(n);
      FUZZ_CHECK(false, "load_review(%d) did not fail", n);
    } catch (const qlb::FileError& e) {
      FUZZ_CHECK(e.number == qlb::kErrBadRecordNumber, "load_review(%d): error %d", n, e.number);
    }
  }

  // A title set reads what the single reads give, blank past the end.
  const int set_count = std::min(in.set_count, qlb::kMaxRecords - in.set_first + 1);
  const std::vector<std::string> set = files.read_title_set(in.set_first, set_count);
  FUZZ_CHECK(static_cast<int>(set.size()) == set_count, "title set of %zu, asked %d", set.size(),
             set_count);
  for (int i = 0; i < set_count; ++i) {
    FUZZ_CHECK(set[i] == files.read_title_record(in.set_first + i), "title set entry %d of %d",
               in.set_first + i, in.set_first);
  }

  // The scan visits 1..count once each, in order, with the records the
  // single reads give; the first free record is the first whose INDEX
  // record is blank and whose REVIEW record holds no review (blank, or not
  // one the door could have written): a live review that lost its INDEX
  // record is never taken.
  int expected = 1, first_blank = 0;
  files.scan_index([&](int n, const qlb::IndexRecord& r) {
    FUZZ_CHECK(n == expected, "scan visited %d, expected %d", n, expected);
    check_index(r, n);
    if (n <= 8 || n > count - 2) {
      FUZZ_CHECK(index_text(r) == index_text(files.read_index_record(n)), "scan of %d", n);
    }
    if (first_blank == 0 && qlb::is_blank(index_text(r))) {
      const std::string review = raw_record(dir, qlb::fuzz::kReview, n, qlb::kReviewLen);
      if (qlb::is_blank(review) || !qlb::can_be_review(review)) first_blank = n;
    }
    ++expected;
    return true;
  });
  FUZZ_CHECK(expected == count + 1, "scan ended at %d of %d", expected - 1, count);
  const int free_n = files.first_free_record();
  FUZZ_CHECK(free_n == (first_blank ? first_blank : count + 1),
             "first_free_record %d, "
             "first blank %d of %d",
             free_n, first_blank, count);

  int visits = 0;
  files.scan_index([&](int, const qlb::IndexRecord&) { return ++visits < 3; });
  FUZZ_CHECK(visits == std::min(count, 3), "a scan stopped at 3 made %d visits", visits);
}

// ---- New review ----------------------------------------------------------

void check_store(qlb::ReviewFiles& files, const Input& in, const ScratchDir& dir) {
  const int count = files.record_count();
  qlb::ReviewRecord review = files.load_review(1);
  review[qlb::kTitle] = "A Fuzzed Title";
  review[qlb::kReviewer] = "Fuzz Caller";
  review[qlb::kEntryDate] = kToday;
  const int free_n = files.first_free_record();
  if (free_n > qlb::kMaxRecords) return;  // full: nothing to store
  // One past the last record is free only while a record number is left for it.
  bool target_free = in.target == count + 1 && in.target <= qlb::kMaxRecords;
  // A chosen record is still free while its REVIEW record holds no review.
  if (in.target >= 1 && in.target <= count) {
    const std::string held = raw_record(dir, qlb::fuzz::kReview, in.target, qlb::kReviewLen);
    target_free = qlb::is_blank(held) || !qlb::can_be_review(held);
  }

  // Whole or partial records INDEX.QLD holds before the store.
  const int old_index_records = static_cast<int>(
      (length_of(dir.file(kLibraryFileNames[1])) + qlb::kIndexLen - 1) / qlb::kIndexLen);
  const int n = files.store_new_review(review, in.target);
  FUZZ_CHECK(n == (target_free ? in.target : free_n), "stored at %d (target %d, first free %d)", n,
             in.target, free_n);
  FUZZ_CHECK(files.record_count() >= n, "record_count %d after storing %d", files.record_count(),
             n);
  FUZZ_CHECK(qlb::review_bytes(files.load_review(n)) == qlb::review_bytes(review),
             "review %d reads back changed", n);
  FUZZ_CHECK(
      index_text(files.read_index_record(n)) ==
          as_read(qlb::index_bytes(qlb::index_from_review(review))),
      "index %d reads back changed", n);
  FUZZ_CHECK(files.read_title_record(n) == qlb::title_bytes(review), "title %d", n);
  // Records between the old end of INDEX.QLD and an appended one were filled
  // with blanks, so they read as free records and never as zero bytes.
  for (int m = std::max(old_index_records + 1, n - 64); m < n; ++m) {
    FUZZ_CHECK(qlb::is_blank(index_text(files.read_index_record(m))), "gap record %d of %d", m, n);
  }

  FUZZ_CHECK(files.blank_review(n, review), "blank_review(%d) refused the stored review", n);
  FUZZ_CHECK(qlb::is_blank(index_text(files.read_index_record(n))), "index %d not blanked", n);
  FUZZ_CHECK(files.first_free_record() <= n, "first free %d after blanking %d",
             files.first_free_record(), n);
  FUZZ_CHECK(!files.blank_review(n, review), "a blank record was blanked again");
}

// ---- Bulletin ------------------------------------------------------------

using Slots = std::array<std::string, qlb::kBulletinEntries>;
constexpr size_t kListBytes = qlb::kBulletinEntries * qlb::kBulletinLen;

// LATEST.QLD as the bulletin reads it: whole records, free slots after.
Slots slots_of(const std::string& latest) {
  Slots slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    const size_t end = (i + 1) * qlb::kBulletinLen;
    slots[i] = end <= latest.size() ? latest.substr(end - qlb::kBulletinLen, qlb::kBulletinLen)
                                    : qlb::free_bulletin_slot();
  }
  return slots;
}

std::string joined(const Slots& slots) {
  std::string s;
  for (const std::string& slot : slots) s += slot;
  return s;
}

// An entry as the page shows it: a control byte (C0, DEL), or a byte 80..9F
// after C2 (a C1 control to a UTF-8 terminal), shown as '?'.
std::string shown_on_page(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const bool c1 = i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xC2 && b >= 0x80 &&
                    b <= 0x9F;
    if (b < 32 || b == 127 || c1) text[i] = '?';
  }
  return text;
}

void check_page(const ScratchDir& dir, const Slots& slots) {
  const std::string page = qlb::fuzz::read_file(dir.file(kPageName));
  size_t at = page.find(kToday);
  FUZZ_CHECK(at != std::string::npos, "the page does not show today's date");
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string label = (i < 9 ? "  " : " ") + std::to_string(i + 1) + ": ";
    at = page.find(label + shown_on_page(slots[i].substr(0, qlb::kLineTextLen)) + "\r\n", at);
    FUZZ_CHECK(at != std::string::npos, "the page lacks entry %zu", i + 1);
  }
  FUZZ_CHECK(page.size() > 3 && page.compare(page.size() - 3, 3, "=\r\n") == 0,
             "the page does not end with its rule");
}

void check_bulletin(const ScratchDir& dir, const Input& in, const std::string& title) {
  const bool page = in.flags & qlb::fuzz::kWithPage;
  const qlb::BulletinPlace place{dir.data(), page ? kPageName : ""};
  const std::string latest_path = dir.file(kLibraryFileNames[3]);

  const std::string before = qlb::fuzz::read_file(latest_path);
  int shown = 0;
  qlb::update_bulletin_on_save(place, in.save_n, title, kToday, [&] { ++shown; });
  FUZZ_CHECK(shown == (page ? 1 : 0), "before_text ran %d times", shown);
  const std::string after = qlb::fuzz::read_file(latest_path);

  Slots expected = slots_of(before);
  std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
  expected[0] = qlb::bulletin_line_text(title, kToday) + qlb::bulletin_number_field(in.save_n);
  FUZZ_CHECK(after.size() >= kListBytes && after.compare(0, kListBytes, joined(expected)) == 0,
             "LATEST.QLD after saving %d is not the new entry over the old ones", in.save_n);
  FUZZ_CHECK(after.size() == std::max(before.size(), kListBytes) &&
                 (after.size() == kListBytes ||
                  after.compare(kListBytes, std::string::npos, before, kListBytes) == 0),
             "bytes after the ten entries changed");
  if (page) check_page(dir, expected);

  // Delete: the first entry naming the record goes, the rest close up.
  Slots slots = slots_of(after);
  const auto named = std::find_if(slots.begin(), slots.end(), [&](const std::string& s) {
    return qlb::number_value(std::string_view(s).substr(qlb::kLineTextLen)) == in.delete_n;
  });
  if (named != slots.end()) {
    std::rotate(named, named + 1, slots.end());
    slots.back() = qlb::free_bulletin_slot();
  }
  ::unlink(dir.file(kPageName).c_str());
  qlb::update_bulletin_on_delete(place, in.delete_n, kToday);
  const std::string deleted = qlb::fuzz::read_file(latest_path);
  FUZZ_CHECK(deleted.size() == after.size() && deleted.compare(0, kListBytes, joined(slots)) == 0,
             "LATEST.QLD after deleting %d", in.delete_n);
  const bool rewritten = length_of(dir.file(kPageName)) >= 0;
  FUZZ_CHECK(rewritten == (page && named != slots.end()), "page rewritten %d", rewritten);
  if (rewritten) check_page(dir, slots);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDir dir;
  Input in;
  if (!qlb::fuzz::decode_library_input(data, size, in)) return 0;
  qlb::fuzz::write_library_files(dir, in);

  qlb::ReviewFiles files;
  try {
    files.open_review_files(dir.data());
  } catch (const qlb::FileError& e) {
    // A bad commit record (a rename of a missing file) is a fair refusal.
    FUZZ_CHECK(in.flags & qlb::fuzz::kWithCommit, "open failed without a commit record: %s",
               e.what());
    return 0;
  }
  FUZZ_CHECK(length_of(dir.file(kLibraryFileNames[4])) < 0, "the commit record is still there");

  std::string title;
  try {
    check_reads(files, in, dir);
    title = qlb::trim_right(files.read_title_record(in.save_n));
    if (in.flags & qlb::fuzz::kStoreReview) check_store(files, in, dir);
    files.close_review_files();
  } catch (const qlb::FileError& e) {
    FUZZ_CHECK(false, "record access failed: %d at %d: %s", e.number, e.place, e.what());
  }
  try {
    check_bulletin(dir, in, title);
  } catch (const qlb::FileError& e) {
    FUZZ_CHECK(false, "bulletin update failed: %d at %d: %s", e.number, e.place, e.what());
  }
  return 0;
}
