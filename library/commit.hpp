// QLB-SORT replaces the data files through a commit record, so that a crash
// at any instant leaves either the complete old library or the complete new
// one. Protocol: work files written and fsynced; QLB-SORT.CMT written and
// fsynced naming each (work file -> data file) rename; the renames; the
// directory fsynced; QLB-SORT.CMT removed. Whichever program starts next
// rolls an unfinished commit forward.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qlb {

using Renames = std::vector<std::pair<std::string, std::string>>;  // from, to

// Writes the commit record and performs the renames, then removes it.
// REQUIRES: the caller holds the session lock exclusively and every `from`
// file is complete and fsynced. Throws FileError.
void commit_renames(const std::string& dir, const Renames& renames);

// Rolls forward a commit left by a crashed QLB-SORT (a complete record: do the
// remaining renames; a torn record: remove the work files it names, or none);
// returns true when it found one. Must run with no other program writing.
bool recover_pending_commit(const std::string& dir);

}  // namespace qlb
