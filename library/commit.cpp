#include "library/commit.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "library/file_error.hpp"
#include "library/file_io.hpp"

namespace qlb {

namespace {

constexpr char kHeaderLine[] = "QLB-SORT COMMIT";

uint32_t fnv1a(const std::string& bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string checksum_text(const std::string& bytes) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(fnv1a(bytes)));
  return buf;
}

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\t\n\r\0", 5)) == std::string::npos;
}

std::string record_text(const Renames& renames) {
  std::string body = std::string(kHeaderLine) + "\n";
  for (const auto& [from, to] : renames) body += from + "\t" + to + "\n";
  return body + "END " + checksum_text(body) + "\n";
}

struct ParsedRecord {
  bool complete = false;
  Renames renames;  // for a torn record: the whole lines that were read
};

ParsedRecord parse_record(const std::string& text) {
  ParsedRecord rec;
  size_t pos = 0;
  bool header = false;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // a torn last line
    const std::string line = text.substr(pos, end - pos);
    if (!header) {
      if (line != kHeaderLine) break;
      header = true;
    } else if (line.rfind("END ", 0) == 0) {
      rec.complete = end + 1 == text.size() && line.substr(4) == checksum_text(text.substr(0, pos));
      break;
    } else {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) break;
      std::string from = line.substr(0, tab), to = line.substr(tab + 1);
      if (!plain_name(from) || !plain_name(to)) break;
      rec.renames.emplace_back(std::move(from), std::move(to));
    }
    pos = end + 1;
  }
  return rec;
}

// A record names a few work files: one longer than this was not written by
// QLB-SORT, and is never read whole (nor anything allocated by its length).
constexpr size_t kMostRecordBytes = 64 * 1024;

// The record's bytes; a longer file is damaged, and said to be, with what to
// do: the programs cannot know which renames it meant.
std::string read_record(const File& file, const std::string& path) {
  // One byte more than a record can have tells a file that is too long,
  // whatever its length claims.
  std::string text(kMostRecordBytes + 1, '\0');
  text.resize(file.read_at(text.data(), text.size(), 0, kPlaceReadCommit, path));
  if (text.size() > kMostRecordBytes) {
    throw FileError(kErrBadFileMode, kPlaceReadCommit,
                    path + ": longer than a commit record can be (" +
                        std::to_string(kMostRecordBytes) +
                        " bytes); damaged: move it out of the directory, then run QLB-SORT",
                    "a damaged commit record");
  }
  return text;
}

void rename_in(const DataDir& dir, const std::string& from, const std::string& to) {
  // Only work files this program made are put in place: a link, a file with
  // a second name or anything else planted under a work file's name is
  // refused.
  const std::optional<FileInfo> st = dir.stat(from, Links::kRefuse);
  if (st && !st->regular) {
    throw FileError(kErrBadFileMode, kPlaceRename, from + ": not a regular file; refused");
  }
  if (st && st->links > 1) {
    throw FileError(kErrBadFileMode, kPlaceRename, from + ": has more than one link; refused");
  }
  dir.rename(from, to, kPlaceRename, from + " -> " + to);
}

void write_record(const DataDir& dir, const Renames& renames) {
  const std::string text = record_text(renames);
  const std::string path = dir.shown(kCommitName);
  // Made fresh: whatever has the name (a stale record, a planted link or
  // FIFO) is removed first, and the new file is never reached through a link.
  dir.remove(kCommitName, kPlaceWriteCommit);
  File file = dir.open_file(kCommitName, Access::kCreateNew, Links::kRefuse, kPlaceWriteCommit);
  file.write_at(text.data(), text.size(), 0, kPlaceWriteCommit, path);
  file.sync(kPlaceWriteCommit, path);
  file.close_checked(kPlaceWriteCommit, path);
  dir.sync(kPlaceSyncDir);  // the record's name is durable before any rename
}

void remove_record(const DataDir& dir) {
  dir.remove(kCommitName, kPlaceRemoveCommit);
  dir.sync(kPlaceSyncDir);
}

}  // namespace

void commit_renames(const DataDir& dir, const Renames& renames) {
  commit_renames(dir, renames, nullptr);
}

void commit_renames(const DataDir& dir, const Renames& renames,
                    const std::function<void(int)>& after_step) {
  for (const auto& [from, to] : renames) {
    if (!plain_name(from) || !plain_name(to)) {
      throw FileError(kErrBadFileName, kPlaceCommitName, "bad name in commit: " + from + " " + to);
    }
  }
  write_record(dir, renames);
  if (after_step) after_step(0);
  for (size_t i = 0; i < renames.size(); ++i) {
    rename_in(dir, renames[i].first, renames[i].second);
    if (after_step) after_step(static_cast<int>(i + 1));
  }
  dir.sync(kPlaceSyncDir);
  remove_record(dir);
}

bool recover_pending_commit(const DataDir& dir) {
  const std::string path = dir.shown(kCommitName);
  File file = dir.open_file(kCommitName, Access::kRead, Links::kRefuse, kPlaceReadCommit,
                            /*missing_ok=*/true);
  if (!file.is_open()) return false;
  const std::string text = read_record(file, path);
  file.close_checked(kPlaceReadCommit, path);

  const ParsedRecord rec = parse_record(text);
  if (rec.complete) {
    // A work file still present has not been renamed yet; one that is gone
    // already replaced its data file.
    for (const auto& [from, to] : rec.renames) {
      if (dir.stat(from, Links::kRefuse)) rename_in(dir, from, to);
    }
    dir.sync(kPlaceSyncDir);
  } else {
    // Torn: the renames never began, the data files are the old ones.
    for (const auto& rename : rec.renames) dir.remove(rename.first, kPlaceRemoveWork);
  }
  remove_record(dir);
  return true;
}

}  // namespace qlb
