// The one recovery of the library, and the only repair there is. The door
// runs it when it opens the library, QLB-SORT when it starts, and a writer
// when it finds a journal entry left by a write that failed or a program
// that died (before it writes its own). In order:
//   1. an interrupted QLB-SORT commit is rolled forward (commit.hpp);
//   2. a journal entry whose checksum holds is replayed, one that fails is
//      discarded; the journal is left durably clear (journal.hpp);
//   3. INDEX.QLD and TITLE.QLD holding fewer whole records than REVIEW.QLD
//      (a restored backup, a copy cut short) get the missing ones derived
//      from the review records, through the journal, so no live review
//      ever reads as a free record.
// QLB-SORT, which reads every record anyway, then derives the INDEX and
// TITLE records that disagree with REVIEW.QLD in its rewrite (check.hpp).
// Every step gives the same result however often it is run, so a power cut
// during the recovery is recovered by the next one.
#pragma once

#include "platform/data_dir.hpp"

namespace qlb {

struct RecoveryReport {
  bool commit = false;     // a QLB-SORT commit was rolled forward
  bool replayed = false;   // a journal entry was replayed
  bool discarded = false;  // a torn or damaged entry was discarded
  int rebuilt = 0;         // INDEX and TITLE records derived for short files
};

// REQUIRES: the write byte held exclusively; while a commit is pending, the
// session byte exclusively too. Throws FileError.
RecoveryReport recover_library(const DataDir& dir);

}  // namespace qlb
