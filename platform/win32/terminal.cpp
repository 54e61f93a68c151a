#include "platform/terminal.hpp"

#include <windows.h>

#include <cstdlib>

namespace qlb {

namespace {
HANDLE g_in = INVALID_HANDLE_VALUE, g_out = INVALID_HANDLE_VALUE;
DWORD g_in_mode = 0, g_out_mode = 0;
UINT g_out_page = 0, g_in_page = 0;
bool g_out_saved = false;
bool g_active = false;
bool g_exit_hook = false;
}  // namespace

// The console, set up as a caller's terminal: every key at once without
// echo or line editing, cursor keys as ANSI sequences, the door's ANSI
// output drawn rather than printed, in the code page of the door's text.
bool RawTerminal::enter(int) {
  if (g_active) return true;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return false;
  g_in = in;
  g_in_mode = mode;
  DWORD raw = mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                       ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT);
  raw |= ENABLE_VIRTUAL_TERMINAL_INPUT;
  if (!SetConsoleMode(in, raw) && !SetConsoleMode(in, raw & ~ENABLE_VIRTUAL_TERMINAL_INPUT)) {
    return false;
  }
  g_in_page = GetConsoleCP();
  SetConsoleCP(437);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD out_mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &out_mode)) {
    g_out = out;
    g_out_mode = out_mode;
    g_out_saved = true;
    SetConsoleMode(out, out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                            DISABLE_NEWLINE_AUTO_RETURN);
    g_out_page = GetConsoleOutputCP();
    SetConsoleOutputCP(437);
  }
  g_active = true;
  if (!g_exit_hook) {
    g_exit_hook = true;
    std::atexit(&RawTerminal::restore);
  }
  return true;
}

void RawTerminal::restore() {
  if (!g_active) return;
  SetConsoleMode(g_in, g_in_mode);
  if (g_in_page != 0) SetConsoleCP(g_in_page);
  if (g_out_saved) {
    SetConsoleMode(g_out, g_out_mode);
    if (g_out_page != 0) SetConsoleOutputCP(g_out_page);
    g_out_saved = false;
  }
  g_active = false;
}

bool RawTerminal::active() { return g_active; }

// The console is waited on with its handle (see line.cpp), never in a read.
bool RawTerminal::set_read_wait(int, int) { return false; }

}  // namespace qlb
