// The typed-line input of a review field or text line. A caller's keystrokes
// are stored and later shown to every other caller, so nothing typed here
// can leave a control byte or an escape sequence in a field.
#pragma once

#include <string>

#include "door/door.hpp"

namespace qlb {

// Reads a line of at most `max` characters into entry `k` of the working
// review. The double quote is refused with the bell; a character beyond
// `max` is erased with the bell; control bytes are ignored. A non-empty
// answer becomes the entry; an empty one keeps the entry as it is.
// In the first pass (d.entry.editing clear) an empty answer, or one of
// exactly `max` blanks, empties the whole review and returns false: the
// caller leaves for the main menu. Otherwise returns true.
bool read_entry_field(Door& d, int k, int max);

// The caller's name as a review stores it (entry 7): caller_name without
// control bytes, since the drop file it comes from is not the door's own.
std::string reviewer_name(const Door& d);

}  // namespace qlb
