// The shared temporary directory of the tests.
#pragma once

#include "tests/support/temp_dir.hpp"
