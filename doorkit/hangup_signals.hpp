// The hang-up signals belong to the platform (platform/hangup.hpp); the
// run-time's files include them under this name.
#pragma once

#include "platform/hangup.hpp"
