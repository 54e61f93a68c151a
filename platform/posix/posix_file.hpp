// Shared by the POSIX implementation's files; nothing outside platform/posix/
// includes it.
#pragma once

#include <sys/stat.h>

#include "platform/data_dir.hpp"

namespace qlb {

FileInfo info_from_stat(const struct stat& st);

}  // namespace qlb
