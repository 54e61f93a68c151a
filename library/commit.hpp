// QLB-SORT replaces the data files through a commit record, so that a crash
// at any instant leaves either the complete old library or the complete new
// one. Protocol: work files written and fsynced; QLB-SORT.CMT written and
// fsynced naming each (work file -> data file) rename; the renames; the
// directory fsynced; QLB-SORT.CMT removed. Whichever program starts next
// rolls an unfinished commit forward.
//
// QLB-SORT.CMT, text lines ending in LF:
//   QLB-SORT COMMIT
//   <from> TAB <to>          one line per rename, names relative to the directory
//   END <checksum>           8 lower-case hex digits: FNV-1a (32 bit) of every
//                            byte before this line
// A record without a valid END line is torn: it was never complete, so no
// rename had begun.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_dir.hpp"

namespace qlb {

// The commit record's name: a door that starts looks for it too.
constexpr char kCommitName[] = "QLB-SORT.CMT";

using Renames = std::vector<std::pair<std::string, std::string>>;  // from, to

// Writes the commit record and performs the renames, then removes it.
// REQUIRES: the caller holds the session lock exclusively and every `from`
// file is complete and fsynced. Throws FileError.
// Names are plain file names (no '/', tab or line end; else FileError 64).
void commit_renames(const DataDir& dir, const Renames& renames);
// The same, calling `after_step(k)` after step k: 0 once the record is
// durable, k = 1..renames.size() after the k-th rename. For tests that stop a
// commit part way (the probe throws).
void commit_renames(const DataDir& dir, const Renames& renames,
                    const std::function<void(int)>& after_step);

// Rolls forward a commit left by a crashed QLB-SORT (a complete record: do the
// remaining renames; a torn record: remove the work files it names, or none);
// returns true when it found one. Must run with no other program writing.
bool recover_pending_commit(const DataDir& dir);

}  // namespace qlb
