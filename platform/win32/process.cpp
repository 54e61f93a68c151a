#include "platform/process.hpp"

#include <windows.h>

#include <stdexcept>

namespace qlb {

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

bool output_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A Windows BBS starts its doors as its own user, and the programs run as
// that user: there is no root to step down from.
bool running_as_root() { return false; }

uint32_t effective_user() { return 0; }

std::string become_user(uint32_t, uint32_t) {
  throw std::runtime_error("changing the user is not done on Windows");
}

}  // namespace qlb
