// Subject and type names and the two-character number labels. The sysop may
// replace the built-in subject list with TYPE.DAT, one name per line.
#pragma once

#include <string>

#include "door/door.hpp"

namespace qlb {

constexpr int kSubjectNameMax = 16;
constexpr int kTypeCount = 3;

// " 1" .. " 9", "10" .. "54" (any n >= 10 as its digits).
std::string number_label(int n);
// "Fiction", "Non-Fiction", "Not Applicable"; "" outside 1..3.
std::string type_name(long value);
// The subject name for a numeric value, "" when the list has none.
std::string subject_name(const Door& d, long value);

// Fills subject_names and subject_count from TYPE.DAT in the data directory,
// or from the built-in list when the file is missing, unreadable or holds no
// line at all. Never fails.
void load_subjects(Door& d);
void use_builtin_subjects(Door& d);

}  // namespace qlb
