// Small text helpers shared by the run-time's file readers.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Reads a whole file of at most `limit` bytes. Returns false with `error`
// set (strerror text, or "larger than N bytes") when it cannot.
bool read_small_file(const std::string& path, size_t limit, std::string& out, std::string& error,
                     int* err_no = nullptr);

// The entry of `dir` whose name equals `name` ignoring case, "" when none.
std::string find_name_ignoring_case(const std::string& dir, const std::string& name);

// `dir` joined with `name` ("name" itself when dir is "" or ".").
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace qlb::kit
