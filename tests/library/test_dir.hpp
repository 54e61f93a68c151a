// The shared temporary directory and file helpers, under this suite's names.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace qlb::testing {

using test::exists;
using test::read_file;
using test::TempDir;
using test::write_file;

}  // namespace qlb::testing
