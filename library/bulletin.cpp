#include "library/bulletin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "library/file_error.hpp"
#include "library/file_io.hpp"
#include "library/layout.hpp"
#include "library/library_lock.hpp"

namespace qlb {

namespace {

constexpr int kListBytes = kBulletinEntries * kBulletinLen;  // 770

using Slots = std::array<std::string, kBulletinEntries>;  // records 1..10, 77 bytes each

// Records 1 to 10; one that the file does not hold whole reads as a free slot.
Slots read_slots(int fd) {
  std::string buf(kListBytes, '\0');
  const size_t got = pread_full(fd, buf.data(), buf.size(), 0, kPlaceReadLatest, kLatestName);
  Slots slots;
  for (int i = 0; i < kBulletinEntries; ++i) {
    const size_t end = static_cast<size_t>(i + 1) * kBulletinLen;
    slots[i] = end <= got ? buf.substr(end - kBulletinLen, kBulletinLen) : free_bulletin_slot();
  }
  return slots;
}

// Writes records first..10 (from 1).
void write_slots(int fd, const Slots& slots, int first) {
  std::string buf;
  for (int i = first - 1; i < kBulletinEntries; ++i) buf += slots[i];
  pwrite_full(fd, buf.data(), buf.size(), static_cast<off_t>(first - 1) * kBulletinLen,
              kPlaceWriteLatest, kLatestName);
}

// The page's file; a symbolic link (a sysop pointing the name into the BBS's
// text directory) is followed, so the rename replaces the page, not the link.
std::string page_path(const BulletinPlace& place) {
  const std::string& name = place.bulletin_file_name;
  std::string path = name.front() == '/' ? name : path_in(place.dir, name);
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return path;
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
  const std::string path = page_path(place);
  // A new file of a unique name (O_EXCL: never a link or anything planted);
  // it gets the old page's permissions, else those of a newly made file.
  std::string temp;
  UniqueFd file = create_temp_beside(path, temp, kPlaceWriteTextPage);
  const int fd = file.get();
  try {
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    pwrite_full(fd, text.data(), text.size(), 0, kPlaceWriteTextPage, temp);
    file.close_checked(kPlaceWriteTextPage, temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      throw_file_error(errno, kPlaceReplaceTextPage, path);
    }
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

void write_page_locked(const BulletinPlace& place, int latest_fd, const std::string& today) {
  replace_page(place, page_text(read_slots(latest_fd), today));
}

UniqueFd open_latest(const BulletinPlace& place) {
  return open_data_file(path_in(place.dir, kLatestName), kPlaceOpenLatest);
}

// Whole records in LATEST.QLD.
off_t latest_records(int fd) {
  return file_length(fd, kPlaceReadLatest, kLatestName) / kBulletinLen;
}

}  // namespace

void update_bulletin_on_save(const BulletinPlace& place, int n, const std::string& title,
                             const std::string& today, const std::function<void()>& before_text) {
  {
    LibraryLock lock(place.dir);
    WriteLockGuard guard(lock, true);
    UniqueFd latest = open_latest(place);
    Slots slots;
    if (latest_records(latest.get()) == 0) {
      slots.fill(free_bulletin_slot());
    } else {
      Slots old = read_slots(latest.get());
      for (int i = kBulletinEntries - 1; i >= 1; --i) slots[i] = old[i - 1];
    }
    slots[0] = bulletin_line_text(title, today) + bulletin_number_field(n);
    write_slots(latest.get(), slots, 1);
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
  UniqueFd latest = open_latest(place);
  if (latest_records(latest.get()) == 0) return;
  Slots slots = read_slots(latest.get());
  for (int i = 0; i < kBulletinEntries; ++i) {
    if (number_value(std::string_view(slots[i]).substr(kLineTextLen)) != n) continue;
    for (int j = i + 1; j < kBulletinEntries; ++j) slots[j - 1] = slots[j];
    slots[kBulletinEntries - 1] = free_bulletin_slot();
    write_slots(latest.get(), slots, i + 1);
    if (!place.bulletin_file_name.empty()) write_page_locked(place, latest.get(), today);
    return;
  }
}

void write_text_bulletin(const BulletinPlace& place, const std::string& today) {
  if (place.bulletin_file_name.empty()) return;
  LibraryLock lock(place.dir);
  WriteLockGuard guard(lock, true);
  UniqueFd latest = open_latest(place);
  write_page_locked(place, latest.get(), today);
}

}  // namespace qlb
