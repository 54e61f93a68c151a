/*
 * Fills the door's operation pointers, which start out null, so main calls this before run_door
 * starts the steps that may use them.
 */
#include "app/operations.hpp"

#include "entry/delete_review.hpp"
#include "entry/enter_review.hpp"
#include "help/help_menu.hpp"
#include "reading/read_a_review.hpp"
#include "reading/read_subject_reviews.hpp"

namespace qlb {

void install_operations(Door& d) {
  d.operations.read_a_review = read_a_review;
  d.operations.read_subject_reviews = read_subject_reviews;
  d.operations.enter_review = enter_review;
  d.operations.delete_review = delete_review;
  d.operations.help_menu = help_menu;
}

}  // namespace qlb
