// The six header prompts of Enter A Review, one step each. In the first pass
// each goes on to the next field (the publisher to the text entry); with
// d.entry.editing set each shows the current value and goes back to the
// edit screen. A blank answer, or (E)xit at the subject or type, in the
// first pass leaves for the main menu with nothing written.
#pragma once

#include "door/door.hpp"

namespace qlb {

Step copyright_date_prompt(Door& d);  // entry 1: empty or exactly 10 characters
Step title_prompt(Door& d);           // entry 2
Step subject_prompt(Door& d);         // entry 3, through the subject screen
Step type_prompt(Door& d);            // entry 4: the key 1, 2 or 3
Step authors_prompt(Door& d);         // entry 5
Step publisher_prompt(Door& d);       // entry 6; fills 7 and 8 in the first pass

// The prompt step for header entry 1..6.
Step::Fn prompt_for_entry(int k);

}  // namespace qlb
