// QLB-SORT on data files of arbitrary bytes and lengths (the input form is
// described in library_input.hpp). Whatever it finds, a run either leaves
// the library exactly as it was or rewrites it as documented: the reviews
// with a title, in title order (stable), each record copied byte for byte,
// LATEST.QLD's record numbers following their reviews (entries of dropped
// ones taken out). No work file, commit record or error log outlives a run
// that succeeded. A short INDEX.QLD or TITLE.QLD, and records of theirs that
// disagree with REVIEW.QLD, are first derived from REVIEW.QLD again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/library_input.hpp"
#include "library/commit.hpp"
#include "library/file_error.hpp"
#include "library/layout.hpp"
#include "library/review_files.hpp"
#include "sort/library_check.hpp"
#include "sort/sort_run.hpp"

namespace {

using qlb::fuzz::kLibraryFileNames;
using qlb::fuzz::length_of;
using qlb::fuzz::read_file;
using qlb::fuzz::ScratchDir;

struct Library {
  std::string review, index, title, latest;
  bool has_latest = false;
};

Library snapshot(const ScratchDir& dir) {
  Library lib;
  lib.review = read_file(dir.file(kLibraryFileNames[qlb::fuzz::kReview]));
  lib.index = read_file(dir.file(kLibraryFileNames[qlb::fuzz::kIndex]));
  lib.title = read_file(dir.file(kLibraryFileNames[qlb::fuzz::kTitle]));
  lib.has_latest = length_of(dir.file(kLibraryFileNames[qlb::fuzz::kLatest])) >= 0;
  lib.latest = read_file(dir.file(kLibraryFileNames[qlb::fuzz::kLatest]));
  return lib;
}

// Record n (from 1) of `file`, blank-padded where the file ends.
std::string record(const std::string& file, int n, size_t len) {
  const size_t at = static_cast<size_t>(n - 1) * len;
  std::string r = at < file.size() ? file.substr(at, len) : "";
  r.resize(len, ' ');
  return r;
}

// What a sort must write, from the library as it was.
Library sorted(const Library& old, int count) {
  std::vector<int> kept;
  for (int n = 1; n <= count; ++n) {
    if (!qlb::is_blank(record(old.title, n, qlb::kTitleLen))) kept.push_back(n);
  }
  std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
    return std::memcmp(old.title.data() + (a - 1) * qlb::kTitleLen,
                       old.title.data() + (b - 1) * qlb::kTitleLen, qlb::kTitleLen) < 0;
  });
  std::vector<int> new_number(static_cast<size_t>(count) + 1, 0);
  Library lib;
  for (size_t i = 0; i < kept.size(); ++i) {
    new_number[kept[i]] = static_cast<int>(i + 1);
    lib.review += record(old.review, kept[i], qlb::kReviewLen);
    lib.index += record(old.index, kept[i], qlb::kIndexLen);
    lib.title += record(old.title, kept[i], qlb::kTitleLen);
  }
  // Entries 1..10 (whole ones): renumbered, or taken out when they name a
  // dropped review, free slots filling the end; everything else as it was.
  lib.has_latest = true;
  lib.latest = old.latest;
  std::string entries;
  int whole = 0;
  for (int e = 0; e < qlb::kBulletinEntries; ++e) {
    const size_t at = static_cast<size_t>(e) * qlb::kBulletinLen;
    if (at + qlb::kBulletinLen > lib.latest.size()) break;
    ++whole;
    std::string entry = lib.latest.substr(at, qlb::kBulletinLen);
    const long n = qlb::number_value(entry.substr(qlb::kLineTextLen, qlb::kRecordNumberLen));
    if (n >= 1 && n <= count) {
      if (new_number[n] == 0) continue;
      entry.replace(qlb::kLineTextLen, qlb::kRecordNumberLen,
                    qlb::bulletin_number_field(new_number[n]));
    }
    entries += entry;
  }
  while (entries.size() < static_cast<size_t>(whole) * qlb::kBulletinLen) {
    entries += qlb::free_bulletin_slot();
  }
  lib.latest.replace(0, entries.size(), entries);
  return lib;
}

// The library after the repair a run makes before it sorts: INDEX.QLD and
// TITLE.QLD shorter than REVIEW.QLD get their missing records derived from
// the review records (from the last whole record of the shorter one on).
Library repaired(const Library& old, int count) {
  Library lib = old;
  const size_t index_have = old.index.size() / qlb::kIndexLen;
  const size_t title_have = old.title.size() / qlb::kTitleLen;
  const size_t from = std::min(index_have, title_have) + 1;
  if (from > static_cast<size_t>(count)) return lib;
  if (index_have < static_cast<size_t>(count)) lib.index.resize(index_have * qlb::kIndexLen);
  if (title_have < static_cast<size_t>(count)) lib.title.resize(title_have * qlb::kTitleLen);
  for (size_t n = from; n <= static_cast<size_t>(count); ++n) {
    const qlb::ReviewRecord r = qlb::review_from_bytes(
        qlb::readable_review(record(old.review, static_cast<int>(n), qlb::kReviewLen)));
    if (n > index_have) lib.index += qlb::index_bytes(qlb::index_from_review(r));
    if (n > title_have) lib.title += qlb::title_bytes(r);
  }
  return lib;
}

// Then the records whose TITLE record is not the review's title, or whose
// INDEX record is blank when the review is not (or the other way round),
// get both derived from the review again.
Library reconciled(const Library& old, int count) {
  Library lib = repaired(old, count);
  for (int n = 1; n <= count; ++n) {
    // TITLE records are derived from the review again (blanks for a record
    // that cannot be a review, which the sort then drops); an INDEX record
    // is kept where it agrees with the review, else derived again.
    const std::string review = record(lib.review, n, qlb::kReviewLen);
    const size_t index_at = static_cast<size_t>(n - 1) * qlb::kIndexLen;
    const size_t title_at = static_cast<size_t>(n - 1) * qlb::kTitleLen;
    lib.title.replace(title_at, qlb::kTitleLen, qlb::derived_title(review));
    lib.index.replace(index_at, qlb::kIndexLen,
                      qlb::rewritten_index(lib.index.substr(index_at, qlb::kIndexLen), review));
  }
  return lib;
}

bool same(const Library& a, const Library& b) {
  return a.review == b.review && a.index == b.index && a.title == b.title && a.latest == b.latest &&
         a.has_latest == b.has_latest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDir dir;
  qlb::fuzz::LibraryInput in;
  if (!qlb::fuzz::decode_library_input(data, size, in)) return 0;
  if (in.review_growth > 5100u * qlb::kReviewLen) in.review_growth %= 5100u * qlb::kReviewLen;
  qlb::fuzz::write_library_files(dir, in);

  // A commit left behind is rolled forward first (by the sort too, which then
  // finds none); what the sort sees is the library after that.
  try {
    qlb::recover_pending_commit(dir.data());
  } catch (const qlb::FileError&) {
    return 0;  // a record naming renames that cannot be done: not the sort's to judge
  }
  const Library old = snapshot(dir);
  const off_t review_len = length_of(dir.file(kLibraryFileNames[qlb::fuzz::kReview]));
  const int count = qlb::record_count_for_length(review_len < 0 ? 0 : review_len);

  const qlb::SortResult result = qlb::run_sort(dir.data());
  const Library now = snapshot(dir);
  for (const char* work : {"REVIEW.TMP", "INDEX.TMP", "TITLE.TMP", "LATEST.TMP", "QLB-SORT.CMT"}) {
    FUZZ_CHECK(length_of(dir.file(work)) < 0, "%s left behind (outcome %d)", work,
               static_cast<int>(result.outcome));
  }
  const bool logged = length_of(dir.file("QLB-SORT.ERR")) >= 0;
  FUZZ_CHECK(logged == (result.outcome == qlb::SortOutcome::kFailed || !result.dropped.empty()),
             "error log %d with outcome %d", logged, static_cast<int>(result.outcome));

  // Within the capacity, a short INDEX.QLD or TITLE.QLD is rebuilt first,
  // and records that disagree with REVIEW.QLD are derived from it again.
  const Library fixed = count <= qlb::kSortCapacity ? reconciled(old, count) : old;
  switch (result.outcome) {
    case qlb::SortOutcome::kNoReviews:
      FUZZ_CHECK(count == 0, "no reviews in a REVIEW.QLD of %d records", count);
      FUZZ_CHECK(now.index == old.index && now.title == old.title && now.latest == old.latest,
                 "files changed with no reviews");
      FUZZ_CHECK(review_len > 0 ? now.review == old.review : length_of(dir.file("REVIEW.QLD")) < 0,
                 "REVIEW.QLD of %lld bytes after no reviews", static_cast<long long>(review_len));
      break;
    case qlb::SortOutcome::kFailed:
      FUZZ_CHECK(count > qlb::kSortCapacity, "sort of %d records failed: error %d at %d", count,
                 result.error_number, result.place);
      // The recovery before the sort still rebuilds a short INDEX or TITLE.
      FUZZ_CHECK(same(now, old) || same(now, repaired(old, count)),
                 "a failed sort changed the library");
      break;
    case qlb::SortOutcome::kAlreadyInOrder:
      FUZZ_CHECK(count >= 1 && count <= qlb::kSortCapacity, "in order with %d records", count);
      FUZZ_CHECK(
          sorted(fixed, count).title == fixed.title.substr(0, count * size_t{qlb::kTitleLen}),
          "titles out of order or blank taken as in order");
      FUZZ_CHECK(same(now, fixed), "a library in order was changed (beyond a repair)");
      break;
    case qlb::SortOutcome::kSorted: {
      FUZZ_CHECK(count >= 1 && count <= qlb::kSortCapacity, "sorted %d records", count);
      const Library expected = sorted(fixed, count);
      FUZZ_CHECK(now.review == expected.review, "REVIEW.QLD: %zu bytes, expected %zu",
                 now.review.size(), expected.review.size());
      FUZZ_CHECK(now.index == expected.index, "INDEX.QLD: %zu bytes, expected %zu",
                 now.index.size(), expected.index.size());
      FUZZ_CHECK(now.title == expected.title, "TITLE.QLD: %zu bytes, expected %zu",
                 now.title.size(), expected.title.size());
      FUZZ_CHECK(now.has_latest && now.latest == expected.latest,
                 "LATEST.QLD: %zu bytes, expected %zu", now.latest.size(), expected.latest.size());
      break;
    }
  }
  return 0;
}
