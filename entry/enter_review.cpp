#include "entry/enter_review.hpp"

#include "door/errors.hpp"
#include "door/input.hpp"
#include "door/main_menu.hpp"
#include "door/output.hpp"
#include "entry/entry_prompts.hpp"
#include "library/review_files.hpp"

namespace qlb {

namespace {

Step library_full(Door& d) {
  write_line(d);
  return notice_then_menu(d, "The review library is full: please tell the SysOp.");
}

}  // namespace

Step enter_review(Door& d) {
  show_title(d, "Enter A Review", true);
  d.review.clear();
  please_wait(d);

  // The first blank record is reused; without one the review is appended.
  // The save checks again under the library's lock, since another node may
  // take this record first.
  const int count = d.files.record_count();
  int target = count + 1;
  guarded(d, [&] { target = d.files.first_free_record(); });
  // No blank record and no room after the last (record numbers end at
  // 32767): said before the caller types anything.
  if (target > kMaxRecords) return library_full(d);
  d.entry.target_record = static_cast<int16_t>(target);
  d.entry.editing = false;
  return copyright_date_prompt;
}

}  // namespace qlb
