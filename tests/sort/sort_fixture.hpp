// Test libraries for QLB-SORT and a way to run the real program on them.
#pragma once

#include <sys/resource.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace qlb::sort_test {

using test::exists;
using test::read_file;
using test::TempDir;
using test::write_file;

// The three data files of a library.
struct Library {
  std::string review, index, title;
};

// A library with one review per title, record k tagged k in every field so
// that a record moved with the wrong partner shows. An empty title gives a
// blank record (blanks in all three files).
Library library_of(const std::vector<std::string>& titles);
// The records of `library_of(titles)` numbered `kept` (old numbers from 1),
// in that order: what a correct sort leaves.
Library records_of(const std::vector<std::string>& titles, const std::vector<int>& kept);

void write_library(const std::string& dir, const Library& lib);
Library read_library(const std::string& dir);
bool operator==(const Library& a, const Library& b);

// One LATEST.QLD entry: line text cut or filled to 72, number field as given.
std::string bulletin_entry(const std::string& text, const std::string& number_field);

// Every regular file of `dir` by name, except the lock file, the journal and
// the run log.
std::map<std::string, std::string> snapshot(const std::string& dir);
// Names in `dir` ending in ".TMP" or ".CMT".
std::vector<std::string> work_files(const std::string& dir);

struct RunResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;    // stdout and stderr together
};

// Runs `argv` (argv[0] a path) in `dir` with stdout and stderr captured; a
// finite `file_size_limit` is set as RLIMIT_FSIZE with SIGXFSZ ignored, so a
// write past it fails with EFBIG as on a full disk.
RunResult run_in(const std::string& dir, const std::vector<std::string>& argv,
                 rlim_t file_size_limit = RLIM_INFINITY);
// The built QLB-SORT, run in `dir` with no arguments.
RunResult run_sort_program(const std::string& dir, rlim_t file_size_limit = RLIM_INFINITY);
// The same under strace with `options`. A sanitizer's leak check, which
// cannot run under a tracer, is switched off for it.
RunResult run_traced(const std::string& dir, const std::vector<std::string>& options);
// True when strace can run here (it needs ptrace, which some containers
// forbid); checked once.
bool tracing_allowed();
extern const char* const kSortProgram;

}  // namespace qlb::sort_test
