#include "entry/enter_review.hpp"

#include "door/errors.hpp"
#include "door/output.hpp"
#include "entry/entry_prompts.hpp"

namespace qlb {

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
  d.entry.target_record = static_cast<int16_t>(target);
  d.entry.reuse_blank = target <= count;
  d.entry.editing = false;
  return copyright_date_prompt;
}

}  // namespace qlb
