// Both programs run as the owner of the data directory. A sysop may start
// them as root (QLB-SORT from root's cron, QLB -L to try the door); root
// must then not open anything in a directory another user can change, so
// the program becomes that user first. The directory has been opened (see
// platform/data_dir.hpp) and nothing in it yet: its owner and mode come from
// that handle, so a name swapped since cannot change whose files these are.
// Call before anything in the directory (QLB.CFG included) or named by the
// BBS (the drop file) is opened.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

// Refusal to run: the message says why and what to change.
class OwnerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OwnerSwitch {
  std::string user;  // the user now run as ("uid N" when it has no name); "" when no switch
  std::string note;  // the one line saying so; "" when no switch
};

// Not root: does nothing. Root on a directory owned by another user: takes
// that user's supplementary groups, group and user id (in that order, all
// three ids of each), checks that root cannot be regained, and says so.
// Root on a directory owned by root: nothing when only root can write it;
// refused (OwnerError) when group or others can write it. A missing
// directory gives no switch; one that cannot be opened is refused, and one
// whose walk broke the path rule (platform/data_dir.hpp) is refused in the
// walk's words ("refusing PATH: WHY").
OwnerSwitch become_directory_owner(const DataDir& dir);

}  // namespace qlb
