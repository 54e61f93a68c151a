#include "entry/entry_field.hpp"

#include "door/input.hpp"
#include "door/output.hpp"
#include "library/layout.hpp"
#include "platform/key_path.hpp"

namespace qlb {

std::string reviewer_name(const Door& d) {
  std::string name = d.io.caller_name;
  drop_control_bytes(name);
  return name;
}

QLB_KEY_PATH bool read_entry_field(Door& d, int k, int max) {
  const auto limit = static_cast<std::size_t>(max);
  for (;;) {
    if (poll_line(d)) {
      if (is_enter(d.io.key)) break;
      // The run-time never hands a control byte on; should one come anyway
      // it is dropped here, quietly, before it can reach a field.
      drop_control_bytes(d.io.line_buffer);
      if (d.io.key == "\"") {
        drop_last_char(d);
      } else if (d.io.line_buffer.size() > limit) {
        erase_last_char(d);
        d.io.line_buffer.resize(limit);
      }
    }
    check_idle(d);
  }

  std::string& entry = d.review[k];
  const std::string& typed = d.io.line_buffer;
  if (!typed.empty()) entry = typed.substr(0, limit);
  if (d.entry.editing) return true;
  // First pass: the prompts say "leave blank to exit", so an empty answer
  // leaves even when an earlier, refused answer is still in the entry (a
  // copyright date of the wrong length).
  if (typed.empty() || entry.empty() || entry == std::string(limit, ' ')) {
    d.review.clear();
    return false;
  }
  return true;
}

}  // namespace qlb
