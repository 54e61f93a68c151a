// Raw mode of the caller's terminal belongs to the platform
// (platform/terminal.hpp); the run-time's files include it under this name.
#pragma once

#include "platform/terminal.hpp"
