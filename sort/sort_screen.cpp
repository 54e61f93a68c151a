/*
 * Sends fixed ANSI sequences to the caller's stream and flushes after each screen, so that
 * buffered text appears at once.
 */
#include "sort/sort_screen.hpp"

namespace qlb {

namespace {
constexpr char kClear[] = "\x1b[2J\x1b[H";
}  // namespace

void show_sort_screen(std::FILE* out) {
  std::fputs(kClear, out);
  std::fputs("\x1b[8;29HQuilbury Sort Program", out);
  std::fputs("\x1b[10;28HSorting files, please wait", out);
  std::fflush(out);
}

void clear_sort_screen(std::FILE* out) {
  std::fputs(kClear, out);
  std::fflush(out);
}

}  // namespace qlb
