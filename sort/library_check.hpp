// QLB-SORT's reading of the library: INDEX.QLD and TITLE.QLD read whole,
// REVIEW.QLD in blocks of about 64 KiB (as the door scans INDEX.QLD), each
// record checked once. REVIEW.QLD is the record of truth: the titles the sort
// orders by, and the INDEX and TITLE records the rewrite writes, are derived
// from it (layout.hpp: derived_index, derived_title), so a record of theirs
// that a lost write left out of step is put right, and a record that cannot
// be a review gets a blank title and is dropped. An INDEX record is taken
// as it is where it agrees with its review: blank for a blank record, not
// blank and free of bytes the door never writes for a review (older files
// may hold search keys of their own).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.hpp"

namespace qlb {

// Records of REVIEW.QLD read at a time: about 64 KiB, as the door reads
// INDEX.QLD.
constexpr int kCheckRecords = 53;

// The memory the check fills, the caller's: `titles` and `indexes` room for
// the library's TITLE and INDEX records, `block` for kCheckRecords REVIEW
// records (each block in turn).
struct CheckMemory {
  char* titles;
  char* indexes;
  char* block;
};

struct LibraryCheck {
  std::string_view titles;       // records 1..count, 60 bytes each, derived
  std::string_view indexes;      // records 1..count, 11 bytes each, as the rewrite writes them
  int mismatched = 0;            // INDEX or TITLE records out of step with REVIEW
  std::vector<int> not_reviews;  // records, not blank, that cannot be reviews
};

bool index_agrees(std::string_view index, std::string_view review);
// The INDEX record the rewrite writes: as it is, or derived when it disagrees.
std::string rewritten_index(std::string_view index, std::string_view review);

// REQUIRES: INDEX.QLD and TITLE.QLD hold `count` records (the recovery has
// run); what lies past an end reads as blanks.
LibraryCheck check_library(const File& review, const File& index, const File& title, int count,
                           const CheckMemory& memory);

}  // namespace qlb
