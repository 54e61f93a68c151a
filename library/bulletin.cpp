#include "library/bulletin.hpp"

#include <array>
#include <cstdio>
#include <optional>

#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/journal.hpp"
#include "library/layout.hpp"
#include "library/library_lock.hpp"
#include "library/recovery.hpp"
#include "platform/process.hpp"

namespace qlb {

namespace {

constexpr int kListBytes = kBulletinEntries * kBulletinLen;  // 770

using Slots = std::array<std::string, kBulletinEntries>;  // records 1..10, 77 bytes each

// Records 1 to 10; one that the file does not hold whole reads as a free slot.
Slots read_slots(const File& latest) {
  std::string buf(kListBytes, '\0');
  const size_t got = latest.read_at(buf.data(), buf.size(), 0, kPlaceReadLatest, kLatestName);
  Slots slots;
  for (int i = 0; i < kBulletinEntries; ++i) {
    const size_t end = static_cast<size_t>(i + 1) * kBulletinLen;
    slots[i] = end <= got ? buf.substr(end - kBulletinLen, kBulletinLen) : free_bulletin_slot();
  }
  return slots;
}

// Writes records first..10 (from 1) through the journal, so a power cut or
// a failed write never leaves the list half old, half new, and makes them
// durable: a delete goes on to blank the review's records only once no
// entry can name them. REQUIRES: the write byte held exclusively.
void write_slots(Journal& journal, File& latest, const Slots& slots, int first) {
  std::string buf;
  for (int i = first - 1; i < kBulletinEntries; ++i) buf += slots[i];
  write_through_journal(journal, {{'L', static_cast<int64_t>(first - 1) * kBulletinLen, buf}},
                        [&](char) -> File& { return latest; });
}

// Where the page is written: the directory that holds it, opened as a
// handle, and its name there.
struct PageSpot {
  bool in_data_dir = true;
  DataDir opened;  // the page's directory, when not the data directory
  std::string name;
  const DataDir& dir(const BulletinPlace& place) const { return in_data_dir ? place.dir : opened; }
};

void split_page_name(const std::string& path, std::string& dir, std::string& name) {
  const size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Refuses the page as root: a path or link another user could have chosen.
[[noreturn]] void refuse_page(const DataDir& at, const std::string& name, const std::string& why) {
  throw FileError(kErrPathFileAccess, kPlaceWriteTextPage, at.shown(name) + ": " + why,
                  "a path other users can change");
}

// The page's directory and name. A relative name is taken in the data
// directory's handle, never in a path rebuilt from it. A symbolic link as
// the page (a sysop pointing the name into the BBS's text directory) is
// followed while it leads to a file, so the rename replaces the page, not
// the link; a relative target is taken beside the link. As root, every
// directory on the way is walked from "/" (platform/data_dir.hpp) and a
// link as the page is followed only when root or the data directory's
// owner made it.
PageSpot page_spot(const BulletinPlace& place) {
  const bool root = running_as_root();
  PageSpot spot;
  std::string path = place.bulletin_file_name;
  for (int hops = 0;; ++hops) {
    std::string dir;
    split_page_name(path, dir, spot.name);
    if (!dir.empty()) {
      const DataDir& from = spot.dir(place);
      DataDir next = root ? from.open_trusted_subdir(dir) : from.open_subdir(dir);
      spot.opened = std::move(next);
      spot.in_data_dir = false;
    }
    const DataDir& at = spot.dir(place);
    if (at.refused()) refuse_page(at, spot.name, at.open_error());
    const std::optional<FileInfo> link = at.stat(spot.name, Links::kRefuse);
    if (!link || !link->symlink) return spot;
    if (root && link->owner != 0 && link->owner != place.dir.info().owner) {
      refuse_page(at, spot.name,
                  "a link root does not follow (owned by uid " + std::to_string(link->owner) + ")");
    }
    const std::string target = at.read_link(spot.name);
    if (hops == 8 || target.empty() || !at.stat(spot.name, Links::kFollow)) return spot;
    path = target;
  }
}

// Root writes its page only where only root can change the directory: a
// page directory another user could write would let that user choose the
// file root's rename replaces.
void check_page_dir(const DataDir& at, const std::string& name) {
  if (!running_as_root() || !at.is_open()) return;
  const FileInfo& dir = at.info();
  if (dir.owner != 0 || (dir.permissions & 0022) != 0) {
    refuse_page(at, name, "not written as root in a directory other users can change");
  }
}

// A bulletin line as callers' terminals may show it: no control byte (C0,
// DEL) and no C2 followed by 80..9F, which a UTF-8 terminal runs as a C1
// control; each such byte becomes '?', so the text stays.
std::string page_line(std::string text) {
  bool after_c2 = false;
  for (char& ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 32 || b == 127 || (after_c2 && b >= 0x80 && b <= 0x9F)) ch = '?';
    after_c2 = b == 0xC2;
  }
  return text;
}

std::string page_text(const Slots& slots, const std::string& today) {
  static const char* const kLabels[kBulletinEntries] = {" 1", " 2", " 3", " 4", " 5",
                                                        " 6", " 7", " 8", " 9", "10"};
  const std::string equals(78, '='), hyphens(78, '-'), crlf = "\r\n";
  std::string page;
  page += " " + crlf;
  page += equals + crlf;
  page += std::string(14, ' ') + "The Latest Quilbury Reviews as of " + today + crlf;
  page += hyphens + crlf;
  page += std::string(28, ' ') + "Title" + std::string(37, ' ') + "Date" + crlf;
  page += equals + crlf;
  page += " " + crlf;
  for (int i = 0; i < kBulletinEntries; ++i) {
    page +=
        std::string(" ") + kLabels[i] + ": " + page_line(slots[i].substr(0, kLineTextLen)) + crlf;
  }
  page += " " + crlf;
  page += equals + crlf;
  return page;
}

// Writes the page beside the old one and renames it over, keeping the old
// page's permissions. REQUIRES: the write byte held exclusively.
void replace_page(const BulletinPlace& place, const std::string& text) {
  const PageSpot spot = page_spot(place);
  const DataDir& dir = spot.dir(place);
  check_page_dir(dir, spot.name);
  // A new file of a unique name (O_EXCL: never a link or anything planted);
  // it gets the old page's permissions (without setuid, setgid and sticky),
  // else those of a newly made file.
  std::string temp;
  File file = dir.create_temp(spot.name, temp, kPlaceWriteTextPage);
  try {
    const std::optional<FileInfo> old = dir.stat(spot.name, Links::kRefuse);
    if (old && old->regular) file.set_permissions(old->permissions);
    file.write_at(text.data(), text.size(), 0, kPlaceWriteTextPage, dir.shown(temp));
    // The text is on the disk before the name points at it, so a power cut
    // leaves the old page or the new one, never an empty file.
    file.sync(kPlaceWriteTextPage, dir.shown(temp));
    file.close_checked(kPlaceWriteTextPage, dir.shown(temp));
    dir.rename(temp, spot.name, kPlaceReplaceTextPage, dir.shown(spot.name));
    dir.sync(kPlaceReplaceTextPage);
  } catch (...) {
    dir.remove_quietly(temp);
    throw;
  }
}

void write_page_locked(const BulletinPlace& place, const File& latest, const std::string& today) {
  replace_page(place, page_text(read_slots(latest), today));
}

// The journal, with an entry another writer left replayed first (the
// recovery). Called before LATEST.QLD is read, which the replay may change.
Journal owed_journal(const DataDir& dir) {
  Journal journal(dir);
  if (journal.pending()) recover_library(dir);
  return journal;
}

File open_latest(const BulletinPlace& place) {
  const bool made = !place.dir.stat(kLatestName, Links::kFollow);
  File latest = open_data_file(place.dir, kLatestName, kPlaceOpenLatest);
  if (made) place.dir.sync(kPlaceOpenLatest);
  return latest;
}

// Whole records in LATEST.QLD.
int64_t latest_records(const File& latest) {
  return latest.length(kPlaceReadLatest, kLatestName) / kBulletinLen;
}

}  // namespace

void update_bulletin_on_save(const BulletinPlace& place, int n, const std::string& title,
                             const std::string& today, const std::function<void()>& before_text) {
  {
    LibraryLock lock(place.dir);
    WriteLockGuard guard(lock, true);
    File latest = open_latest(place);
    Journal journal = owed_journal(place.dir);
    Slots slots;
    if (latest_records(latest) == 0) {
      slots.fill(free_bulletin_slot());
    } else {
      Slots old = read_slots(latest);
      for (int i = kBulletinEntries - 1; i >= 1; --i) slots[i] = old[i - 1];
    }
    slots[0] = bulletin_line_text(title, today) + bulletin_number_field(n);
    write_slots(journal, latest, slots, 1);
  }
  if (place.bulletin_file_name.empty()) return;
  if (before_text) before_text();
  // Locked again: the page shows LATEST.QLD as it is now, including any
  // update another node made meanwhile.
  write_text_bulletin(place, today);
}

void update_bulletin_on_delete(const BulletinPlace& place, int n, const std::string& today) {
  LibraryLock lock(place.dir);
  WriteLockGuard guard(lock, true);
  File latest = open_latest(place);
  Journal journal = owed_journal(place.dir);
  if (latest_records(latest) == 0) return;
  Slots slots = read_slots(latest);
  for (int i = 0; i < kBulletinEntries; ++i) {
    if (number_value(std::string_view(slots[i]).substr(kLineTextLen)) != n) continue;
    for (int j = i + 1; j < kBulletinEntries; ++j) slots[j - 1] = slots[j];
    slots[kBulletinEntries - 1] = free_bulletin_slot();
    write_slots(journal, latest, slots, i + 1);
    if (!place.bulletin_file_name.empty()) write_page_locked(place, latest, today);
    return;
  }
}

void write_text_bulletin(const BulletinPlace& place, const std::string& today) {
  if (place.bulletin_file_name.empty()) return;
  LibraryLock lock(place.dir);
  WriteLockGuard guard(lock, true);
  File latest = open_latest(place);
  write_page_locked(place, latest, today);
}

}  // namespace qlb
