// The bulletin: LATEST.QLD (ten latest reviews, newest first) and the
// optional 19-line text page. Each update holds the library's write lock for
// its read-modify-write. Failures are thrown as FileError.
#pragma once

#include <functional>
#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

struct BulletinPlace {
  const DataDir& dir;              // holds LATEST.QLD
  std::string bulletin_file_name;  // text page; "" = none; a relative name is taken in `dir`
};

// Puts record `n` at the top of LATEST.QLD (ten free slots first when the
// file is empty; records missing from a shorter file count as free slots).
// When a text page is configured, `before_text` runs (the door shows its
// message; no lock is held while it runs) and the page is rewritten.
void update_bulletin_on_save(const BulletinPlace& place, int n, const std::string& title,
                             const std::string& today, const std::function<void()>& before_text);

// Removes the first entry naming record `n`, closing the gap and adding a
// free slot at the end; rewrites the page when configured. Changes nothing
// when no entry names `n` or the file is empty.
void update_bulletin_on_delete(const BulletinPlace& place, int n, const std::string& today);

// Rewrites the text page from LATEST.QLD (19 lines, CR LF): written beside
// the old page and renamed over it, so a reader never sees half a page. Does
// nothing when bulletin_file_name is empty. A symbolic link as the page is
// followed (the file it names is replaced); an absolute name is taken as it
// is. Run as root (a data directory that only root can change), the page is
// written only into a directory that only root can change (else error 75).
void write_text_bulletin(const BulletinPlace& place, const std::string& today);

}  // namespace qlb
