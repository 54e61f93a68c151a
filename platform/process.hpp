// The process: its number, its identity, and whether its output is a
// terminal.
#pragma once

#include <cstdint>
#include <string>

namespace qlb {

int process_id();
bool output_is_terminal();

// The effective user is root.
bool running_as_root();
uint32_t effective_user();

// Becomes user `uid` for good: the user's supplementary groups (from the user
// database; `gid` alone when it has no entry for the user), then its group
// (the database's, else `gid`), then the user id, all three ids of each;
// then checks that root cannot be regained. Returns the user's name, "" when
// the database has none. Throws std::runtime_error naming the step that
// failed. REQUIRES: running as root.
std::string become_user(uint32_t uid, uint32_t gid);

}  // namespace qlb
