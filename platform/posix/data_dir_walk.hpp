// The walk a run as root takes to a directory (see platform/data_dir.hpp):
// from "/", one component at a time, each opened relative to its parent
// without following a link and checked on its open handle; a link is
// followed only when its owner may be trusted. Nothing outside
// platform/posix/ includes this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qlb {

// What the directory at the end must be besides trusted.
enum class WalkEnd {
  kDataDir,  // may be writable by its group, unless root owns it
  kPageDir,  // writable by its owner alone
};

struct WalkResult {
  int fd = -1;          // the directory, open for reading; -1 when not reached
  int error = 0;        // the system's error code of a failed step
  std::string refusal;  // "refusing PATH: WHY" when the rule refused a component
  std::string real;     // the directory's path from "/", links resolved
};

// Walks to `path` (a relative one is taken from `base`, itself a path from
// "/"). Trusted: root, and `owner` (when none is given, the owner of the
// directory the walk ends in).
WalkResult walk_to_directory(const std::string& path, const std::string& base,
                             std::optional<uint32_t> owner, WalkEnd end);

// The current directory's path from "/"; "" when it cannot be found.
std::string current_directory_path();

}  // namespace qlb
