#include "platform/hangup.hpp"

#include <windows.h>

#include <csignal>

#include "platform/win32/wide.hpp"

namespace qlb {

namespace {
volatile LONG g_signal = 0;
// Manual-reset: it stays set, so a wait that begins after the hang-up
// still ends at once.
HANDLE g_event = nullptr;

void note(int sig) {
  InterlockedExchange(&g_signal, sig);
  if (g_event != nullptr) SetEvent(g_event);
}

// Runs on a thread of its own: Ctrl-C and Ctrl-Break are SIGINT, the
// console closing, the user logging off or the system shutting down are a
// hang-up. It sets the flag and the event, which every wait of the line
// watches: the wait ends at once.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      note(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      note(SIGTERM);
      // Returning ends the process at once; give the door a moment to end
      // its call and let go of its node.
      Sleep(2000);
      return TRUE;
    default:
      return FALSE;
  }
}
}  // namespace

void install_hangup_signals() {
  if (g_event == nullptr) g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

int hangup_signal() { return static_cast<int>(InterlockedCompareExchange(&g_signal, 0, 0)); }


HANDLE hangup_event() { return g_event; }

void clear_hangup_signal() {
  InterlockedExchange(&g_signal, 0);
  if (g_event != nullptr) ResetEvent(g_event);
}

}  // namespace qlb
