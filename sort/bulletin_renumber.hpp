// The record numbers of LATEST.QLD brought to a new numbering of the reviews.
#pragma once

#include <string>
#include <vector>

namespace qlb {

// `latest` is the start of LATEST.QLD (at most its first ten 77-byte
// entries; the caller copies any bytes after them unchanged). An entry whose
// record_number names an old record that has a new number gets that number,
// right-aligned; an entry naming an old record that was dropped is removed,
// the entries below it move up and a free slot fills the end. Every other
// byte is returned unchanged: entries that name no review (blank, 0, a
// number past the old count) and an incomplete last entry.
// `new_number[old]` is the new number of old record `old`, 0 when dropped.
std::string renumber_bulletin(std::string latest, const std::vector<int>& new_number);

}  // namespace qlb
