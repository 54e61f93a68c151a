#include "entry/save_review.hpp"

#include <string>

#include "door/errors.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "library/bulletin.hpp"
#include "library/file_error.hpp"
#include "library/layout.hpp"

namespace qlb {

Step save_review(Door& d) {
  d.io.door_clear_screen();
  for (int i = 0; i < 4; ++i) write_line(d);
  centred_line(d, "Writing record ... ", 6);

  int written = 0;
  guarded(d, [&] {
    written = d.files.store_new_review(d.review, d.entry.target_record);
  });
  // A skipped write stored nothing, so there is nothing to announce.
  if (written < 1) return back_to_menu;
  if (written != d.entry.target_record) {
    centred_line(d, "Stored as record" + spaced_number(written), 6);
  }

  write_line(d, "", 2);
  centred_line(d, "Writing bulletin data ...");
  const BulletinPlace place{d.data_dir, d.bulletin_file_name};
  try {
    update_bulletin_on_save(place, written, d.review[kTitle], d.io.today(), [&] {
      write_line(d, "", 5);
      centred_line(d, "Writing bulletin ...");
    });
  } catch (const FileError& e) {
    // The review is stored; a bulletin that could not be updated is left
    // as far as it got, without a message to the caller. The log says why,
    // so the sysop can find out why the page is stale.
    log_failure(d, e.number, e.place, "; the review is saved, the bulletin not updated", e.what());
  }
  return back_to_menu;
}

}  // namespace qlb
