// Both programs run as the owner of the data directory. A sysop may start
// them as root (QLB-SORT from root's cron, QLB -L to try the door); root
// must then not open anything in a directory another user can change, so
// the program becomes that user first. Call before anything in the
// directory is opened (QLB.CFG included).
#pragma once

#include <stdexcept>
#include <string>

namespace qlb {

// Refusal to run: the message says why and what to change.
class OwnerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Not root: does nothing and returns "". Root on a directory owned by another
// user: takes that user's supplementary groups, group and user id (in that
// order, all three ids of each), checks that root cannot be regained, and
// returns one line saying so. Root on a directory owned by root: "" when only
// root can write it; refused (OwnerError) when group or others can write it.
// A missing directory gives ""; one that cannot be examined is refused.
std::string become_directory_owner(const std::string& dir);

}  // namespace qlb
