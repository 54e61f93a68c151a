// The console screen of a QLB-SORT run (ANSI cursor positioning, no colour).
// main() shows it only when standard output is a terminal, so that a run from
// cron prints nothing.
#pragma once

#include <cstdio>

namespace qlb {

// Clears the screen and shows "Quilbury Sort Program" at row 8, column 29 and
// "Sorting files, please wait" at row 10, column 28.
void show_sort_screen(std::FILE* out);
// Clears the screen at the end of the run.
void clear_sort_screen(std::FILE* out);

}  // namespace qlb
