// Small text helpers shared by the readers of the sysop's files (QLB.CFG,
// the drop files) and QLB-SORT.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/data_dir.hpp"

namespace qlb::kit {

// `s` without leading and trailing blanks, tabs and control characters.
std::string trim(const std::string& s);
std::string to_lower(std::string s);
std::string to_upper(std::string s);

// Splits text into lines at LF, dropping a CR before each LF.
std::vector<std::string> split_lines(const std::string& text);

// A whole decimal integer (optional sign, blanks around allowed); none when
// the text holds anything else or the value does not fit an int.
std::optional<int> parse_int(const std::string& text);

// At most `max` characters of `text` for a message about a file that could
// not be read as meant: printable ASCII only (anything else is '?'), "..."
// when cut. Nothing read from such a file is ever quoted whole.
std::string excerpt(const std::string& text, size_t max = 12);

// Reads a whole regular file of at most `limit` bytes, `path` taken in
// `base` (a symbolic link is followed; a FIFO or device is refused without
// waiting). Returns false with `error` set (the system's words, "not a
// regular file" or "larger than N bytes") when it cannot.
bool read_small_file(const DataDir& base, const std::string& path, size_t limit, std::string& out,
                     std::string& error);

// The entry of `dir` whose name equals `name` ignoring case, "" when none.
std::string find_name_ignoring_case(const DataDir& dir, const std::string& name);

// `dir` joined with `name` ("name" itself when dir is "" or ".").
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace qlb::kit
