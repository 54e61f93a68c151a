#include "library/recovery.hpp"

#include <algorithm>
#include <functional>

#include "library/commit.hpp"
#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/journal.hpp"
#include "library/layout.hpp"
#include "library/review_files.hpp"

namespace qlb {

namespace {

// The data files a replay writes, opened when first needed.
class OpenFiles {
 public:
  explicit OpenFiles(const DataDir& dir) : dir_(dir) {}
  File& operator()(char code) {
    File& file = files_[slot(code)];
    if (!file.is_open()) {
      file = open_data_file(dir_, journal_file_name(code),
                            code == 'L' ? kPlaceOpenLatest : kPlaceOpenReview);
    }
    return file;
  }

 private:
  static int slot(char code) { return code == 'R' ? 0 : code == 'I' ? 1 : code == 'T' ? 2 : 3; }
  const DataDir& dir_;
  File files_[4];
};

// Step 3: the writes that give INDEX.QLD and TITLE.QLD a record for each
// record of REVIEW.QLD; none when they have them. A missing REVIEW.QLD
// is not created.
JournalEntry short_file_writes(const DataDir& dir) {
  const File review =
      dir.open_file(kReviewName, Access::kRead, Links::kFollow, kPlaceOpenReview, true);
  if (!review.is_open()) return {};
  const int count = record_count_for_length(review.length(kPlaceReviewLength, kReviewName));
  if (count == 0) return {};
  // Looked at read-only: a library in order is not written to at all.
  auto records = [&](const char* name, int len, int place) -> int64_t {
    const File file = dir.open_file(name, Access::kRead, Links::kFollow, place, true);
    return file.is_open() ? file.length(place, name) / len : 0;
  };
  const int64_t index_have = records(kIndexName, kIndexLen, kPlaceOpenIndex);
  const int64_t title_have = records(kTitleName, kTitleLen, kPlaceOpenTitle);
  const int64_t from = std::min(index_have, title_have) + 1;
  if (from > count) return {};
  const std::string reviews = read_records(review, kReviewFile, from, count - from + 1);
  std::string index_tail, title_tail;
  for (int64_t n = from; n <= count; ++n) {
    const std::string_view r =
        std::string_view(reviews).substr(static_cast<size_t>(n - from) * kReviewLen, kReviewLen);
    if (n > index_have) index_tail += derived_index(r);
    if (n > title_have) title_tail += derived_title(r);
  }
  // Written from the last whole record on: a cut record after it is replaced.
  JournalEntry entry;
  if (!index_tail.empty()) entry.push_back({'I', index_have * kIndexLen, index_tail});
  if (!title_tail.empty()) entry.push_back({'T', title_have * kTitleLen, title_tail});
  return entry;
}

int records_in(const JournalEntry& entry) {
  int most = 0;
  for (const JournalWrite& w : entry) {
    const int len = w.file == 'I' ? kIndexLen : kTitleLen;
    most = std::max(most, static_cast<int>(w.bytes.size() / len));
  }
  return most;
}

}  // namespace

RecoveryReport recover_library(const DataDir& dir) {
  RecoveryReport report;
  report.commit = recover_pending_commit(dir);

  // None yet: nothing was ever written through it (only writers make it).
  Journal journal = Journal::existing(dir);
  OpenFiles files(dir);
  if (!journal.is_open()) {
  } else if (journal.pending()) {
    if (const std::optional<JournalEntry> entry = journal.read()) {
      apply_journal(*entry, std::ref(files));
      report.replayed = true;
    } else {
      report.discarded = true;
    }
    journal.clear(true);
  } else {
    // Clear, but perhaps only in memory: made durable before anything
    // (QLB-SORT's renames) changes the files other than through it.
    journal.sync();
  }

  const JournalEntry tails = short_file_writes(dir);
  if (!tails.empty()) {
    if (!journal.is_open()) journal = Journal(dir);
    journal.write(tails);
    apply_journal(tails, std::ref(files));
    journal.clear(true);
    report.rebuilt = records_in(tails);
  }
  return report;
}

}  // namespace qlb
