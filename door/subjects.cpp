#include "door/subjects.hpp"

#include <sstream>

#include "door/output.hpp"
#include "library/file_error.hpp"
#include "library/layout.hpp"

namespace qlb {
namespace {

const char* const kBuiltinSubjects[kSubjectMax] = {
    "Action/Adventure", "Adult",          "Art",          "Arts and Crafts", "Biographical",
    "Business",         "Child Care",     "Children's",   "Classic Novels",  "Computing",
    "Cooking",          "Detective",      "Diet/Health",  "Drama/Poetry",    "Educational",
    "Electronics",      "Fables",         "Fantasy",      "Finance",         "Fitness/Beauty",
    "Food Preparation", "Games",          "Gardening",    "Historical",      "Hobbies",
    "Home Care",        "Horror",         "How-to",       "Humor",           "Languages",
    "Literature",       "Marriage/Sex",   "Medical Care", "Metaphysical",    "Music",
    "Mystery",          "Nature",         "Other",        "Performing Arts", "Pets",
    "Photography",      "Psychology",     "Religion",     "Romance",         "Science",
    "Science Fiction",  "Social Science", "Study Aids",   "Sports",          "Transportation",
    "Travel",           "True Crime",     "Western",      "Young Adult"};

const char* const kTypeNames[kTypeCount + 1] = {"", "Fiction", "Non-Fiction", "Not Applicable"};

// A TYPE.DAT line as a name: blanks at both ends and control bytes (a stray
// CR, a tab) removed, cut to 16 characters.
std::string name_from_line(const std::string& line) {
  std::string name = line;
  drop_control_bytes(name);
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  name = trim_right(name.substr(first));
  return name.substr(0, kSubjectNameMax);
}

}  // namespace

std::string number_label(int n) {
  return n < 10 && n >= 0 ? " " + std::to_string(n) : std::to_string(n);
}

std::string type_name(long value) {
  return value >= 1 && value <= kTypeCount ? kTypeNames[value] : "";
}

std::string subject_name(const Door& d, long value) {
  return value >= 1 && value <= d.subject_count ? d.subject_names[value] : "";
}

void use_builtin_subjects(Door& d) {
  d.subject_names[0].clear();
  for (int i = 0; i < kSubjectMax; ++i) d.subject_names[i + 1] = kBuiltinSubjects[i];
  d.subject_count = kSubjectMax;
}

namespace {

// TYPE.DAT holds at most 54 short lines; more than this is not read.
constexpr size_t kMaxTypeFileBytes = 64 * 1024;

// TYPE.DAT's first bytes ("" when it is missing or unreadable). Only a
// regular file is read: a FIFO or device under the name is named on the
// local screen and the built-in list is used.
std::string read_type_file(Door& d) {
  const std::string path = d.data_dir.shown("TYPE.DAT");
  std::string text;
  try {
    File file = d.data_dir.open_file("TYPE.DAT", Access::kRead, Links::kFollow, kPlaceNone, true);
    if (!file.is_open()) return "";
    text.assign(kMaxTypeFileBytes, '\0');
    text.resize(file.read_at(text.data(), text.size(), 0, kPlaceNone, path));
  } catch (const FileError& e) {
    d.io.local_line(std::string(e.what()) + " (the built-in subjects are used)");
    return "";
  }
  return text;
}

}  // namespace

void load_subjects(Door& d) {
  std::istringstream in(read_type_file(d));
  std::string line;
  if (!in || !std::getline(in, line)) {
    use_builtin_subjects(d);
    return;
  }
  for (auto& name : d.subject_names) name.clear();
  int n = 0;
  do {
    const std::string name = name_from_line(line);
    if (!name.empty()) d.subject_names[++n] = name;
  } while (n < kSubjectMax && std::getline(in, line));
  if (in.bad()) {
    use_builtin_subjects(d);  // a partly read file is discarded
    return;
  }
  if (n == 0) {
    // Blank lines or NUL bytes only: no subject could be chosen, so no
    // review could be entered.
    const std::string warning = d.data_dir.shown("TYPE.DAT") +
                                ": no subject names in it (the built-in subjects are used)";
    d.io.local_line(warning);
    d.io.door_log("warning: " + warning);
    use_builtin_subjects(d);
    return;
  }
  d.subject_count = n;
}

}  // namespace qlb
