// A door killed between the three writes of one record (REVIEW, INDEX,
// TITLE) would leave the files out of step. So before the writes the record
// number is noted in QLB.LCK, and cleared after them. The INDEX and TITLE
// records are derived from the REVIEW record, so an interrupted write is
// finished by deriving them again from what REVIEW.QLD holds: the record
// ends up all new or all old, never mixed. Against a power cut the steps are
// synced in order: the note before the record writes, the three records
// before the note is cleared, the clearing before the caller is told.
#pragma once

#include <string>
#include <vector>

#include "library/library_lock.hpp"

namespace qlb {

// REQUIRES: the write byte held exclusively, for all three functions.
void note_write_intent(LibraryLock& lock, int n);
void clear_write_intent(LibraryLock& lock);
// Finishes a write left unfinished by a killed door, if any.
void finish_interrupted_write(LibraryLock& lock, File& review, File& index, File& title);
// REVIEW.QLD is the library's record of truth: when INDEX.QLD or TITLE.QLD
// holds fewer whole records than it (a restored backup, a copy cut short),
// the missing ones are derived from the review records, as an interrupted
// write is finished, so no live review ever reads as a free record.
// Returns the number of records rebuilt. REQUIRES: the write byte held
// exclusively (or the session byte exclusively).
int repair_short_files(File& review, File& index, File& title);
// REVIEW.QLD is the record of truth for a disagreement too: the records
// 1..count whose TITLE.QLD record is not REVIEW's title, or whose INDEX.QLD
// record is blank while the review is not (or the other way round), are what
// a write the disk lost in one file leaves. rederive_records derives their
// INDEX and TITLE records from REVIEW.QLD again (and syncs them), so no
// review loses its text for its title, nor a live one looks free.
// REQUIRES: no other program writing.
std::vector<int> mismatched_records(File& review, File& index, File& title, int count);
void rederive_records(File& review, File& index, File& title, const std::vector<int>& records);
// The same for a program that does not hold the files open (QLB-SORT).
void finish_interrupted_write(LibraryLock& lock, const DataDir& dir);

}  // namespace qlb
