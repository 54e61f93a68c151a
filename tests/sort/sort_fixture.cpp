/*
 * Builds small libraries with recognisable contents and runs the sort program on them in a child
 * process. A library is held as three byte strings, one per file, and its records are made from
 * their original numbers, so an expected result can be built by listing those numbers in their new
 * order. Plain and traced runs both pass through run_in, which gathers the exit status and output.
 */
#include "tests/sort/sort_fixture.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "library/layout.hpp"

namespace qlb::sort_test {

const char* const kSortProgram = QLB_SORT_PATH;

namespace {

// The subject cycles through 1 to 54: tag 7 gives 8, and tag 54 gives 1. An empty title stands for
// a deleted record, which is blanks over its whole length.
std::string review_record(int tag, const std::string& title) {
  if (title.empty()) return std::string(kReviewLen, ' ');
  const std::string t = std::to_string(tag);
  ReviewRecord r;
  r[kCopyrightDate] = "C" + t;
  r[kTitle] = title;
  r[kSubject] = std::to_string(tag % 54 + 1);
  r[kBookType] = "1";
  r[kAuthors] = "Author " + t;
  r[kPublisher] = "Publisher " + t;
  r[kReviewer] = "Reviewer " + t;
  r[kEntryDate] = "12-31-1999";
  for (int k = kFirstTextLine; k <= kEntries; ++k) {
    r[k] = "Review " + t + " line " + std::to_string(k - kFirstTextLine + 1);
  }
  return review_bytes(r);
}

// The subject and type repeat those in review_record, and the date field holds the tag: tag 7
// gives "8 ", "1" and "00000007".
std::string index_record(int tag, const std::string& title) {
  if (title.empty()) return std::string(kIndexLen, ' ');
  char date[16];
  std::snprintf(date, sizeof date, "%08d", tag);
  return fit(std::to_string(tag % 54 + 1), 2) + "1" + date;
}

}  // namespace

Library library_of(const std::vector<std::string>& titles) {
  std::vector<int> all;
  for (size_t k = 1; k <= titles.size(); ++k) all.push_back(static_cast<int>(k));
  return records_of(titles, all);
}

// kept holds record numbers counted from 1, in the order wanted: {3, 1} puts record 3 first, then
// 1, and leaves out 2. A number outside titles makes at() throw.
Library records_of(const std::vector<std::string>& titles, const std::vector<int>& kept) {
  Library lib;
  for (int k : kept) {
    const std::string& title = titles.at(static_cast<size_t>(k - 1));
    lib.review += review_record(k, title);
    lib.index += index_record(k, title);
    lib.title += fit(title, kTitleLen);
  }
  return lib;
}

void write_library(const std::string& dir, const Library& lib) {
  write_file(dir + "/REVIEW.QLD", lib.review);
  write_file(dir + "/INDEX.QLD", lib.index);
  write_file(dir + "/TITLE.QLD", lib.title);
}

Library read_library(const std::string& dir) {
  return {read_file(dir + "/REVIEW.QLD"), read_file(dir + "/INDEX.QLD"),
          read_file(dir + "/TITLE.QLD")};
}

bool operator==(const Library& a, const Library& b) {
  return a.review == b.review && a.index == b.index && a.title == b.title;
}

std::string bulletin_entry(const std::string& text, const std::string& number_field) {
  return fit(text, kLineTextLen) + number_field;
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "QLB.LCK" || name == "QLB.JNL" || name == "QLB.LOG" || name == "QLB.LOG.1" || !entry.is_regular_file())
      continue;
    files[name] = read_file(entry.path().string());
  }
  return files;
}

std::vector<std::string> work_files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".TMP" || ext == ".CMT") names.push_back(entry.path().filename().string());
  }
  return names;
}

RunResult run_in(const std::string& dir, const std::vector<std::string>& argv,
                 rlim_t file_size_limit) {
  // Output goes to a file, so a child that prints a lot cannot block on a full pipe while the
  // parent waits. The name is removed at once and the file lives on through its descriptor.
  char out_name[] = "/tmp/qlb-sort-out-XXXXXX";
  const int out = ::mkstemp(out_name);
  ::unlink(out_name);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // Ignoring SIGXFSZ lasts across execv, so a write past the limit fails with EFBIG instead of
    // killing the program.
    if (file_size_limit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {file_size_limit, file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  char buf[4096];
  ssize_t got;
  off_t offset = 0;
  // The child's writes moved the file offset it shares with the parent, so pread reads from an
  // explicit position of its own.
  while ((got = ::pread(out, buf, sizeof buf, offset)) > 0) {
    result.output.append(buf, static_cast<size_t>(got));
    offset += got;
  }
  ::close(out);
  return result;
}

RunResult run_sort_program(const std::string& dir, rlim_t file_size_limit) {
  return run_in(dir, {kSortProgram}, file_size_limit);
}

RunResult run_traced(const std::string& dir, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"/usr/bin/strace"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(kSortProgram);
  // Leak checking does not work under ptrace, so it is switched off in the environment the child
  // inherits: "a=1" becomes "a=1:detect_leaks=0". The old text is copied because setenv may
  // invalidate the pointer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = asan ? asan : "";
  ::setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  RunResult result = run_in(dir, argv);
  if (asan) {
    ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
  return result;
}

bool tracing_allowed() {
  // Tried once per process; a missing strace ends with 127, which also counts as not allowed.
  static const bool allowed = run_in("/", {"/usr/bin/strace", "-qq", "-o", "/dev/null",
                                           "/bin/true"}).exit_status == 0;
  return allowed;
}

}  // namespace qlb::sort_test
