#include "reading/review_display.hpp"

#include "door/input.hpp"
#include "door/output.hpp"
#include "door/subjects.hpp"

namespace qlb {
namespace {

constexpr int kValueColour = 7;
constexpr int kRuleLength = 79;

// Labels are 16 wide so every value starts in column 17.
constexpr char kRecordLabel[] = " Record number: ";
constexpr char kTitleLabel[] = "         Title: ";
constexpr char kSubjectLabel[] = "       Subject: ";
constexpr char kAuthorsLabel[] = "     Author(s): ";
constexpr char kPublisherLabel[] = "     Publisher: ";
constexpr char kReviewerLabel[] = "   Reviewed by: ";
static_assert(sizeof(kRecordLabel) - 1 == 16 && sizeof(kReviewerLabel) - 1 == 16);

// Labels and joining texts name the default colour outright: an empty value
// written before them (an unknown subject, say) leaves its colour set.
void label(Door& d, const std::string& text) { write(d, text, kDefaultColour); }
void value(Door& d, const std::string& stored) { write(d, shown(stored), kValueColour); }
void value_line(Door& d, const std::string& stored) { write_line(d, shown(stored), kValueColour); }

const std::string kBlankTextLine(kTextWidth, ' ');

}  // namespace

void show_review_header(Door& d, int record_number, const ReviewRecord& review) {
  label(d, kRecordLabel);
  write(d, spaced_number(record_number), kValueColour);
  label(d, ". Copyright ");
  value_line(d, review[kCopyrightDate]);

  label(d, kTitleLabel);
  value_line(d, review[kTitle]);

  label(d, kSubjectLabel);
  value(d, subject_name(d, number_value(review[kSubject])));
  const long type = number_value(review[kBookType]);
  if (type > 0) {
    label(d, " and is ");
    value_line(d, type_name(type));
  } else {
    write_line(d, ".", kDefaultColour);
  }

  label(d, kAuthorsLabel);
  value_line(d, review[kAuthors]);
  label(d, kPublisherLabel);
  value_line(d, review[kPublisher]);

  label(d, kReviewerLabel);
  value(d, review[kReviewer]);
  label(d, ". Date: ");
  value_line(d, review[kEntryDate]);

  write_line(d, std::string(kRuleLength, '.'), kDefaultColour);
}

std::string trim_to_field(const std::string& text, int width) {
  // Walk back from the field's last position; a position beyond the text's
  // end stops the walk at once, so a text shorter than the field is kept.
  std::size_t end = static_cast<std::size_t>(width);
  while (end > 1 && end <= text.size() && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

void show_review(Door& d, int record_number, ReviewRecord& review) {
  d.io.door_clear_screen();
  for (int k : {kTitle, kAuthors, kPublisher, kReviewer}) {
    review[k] = trim_to_field(review[k], kEntryWidth[k]);
  }
  show_review_header(d, record_number, review);
  for (int k = kFirstTextLine; k <= kEntries; ++k) {
    if (review[k] == kBlankTextLine) {
      write_line(d);
    } else {
      write_line(d, "  " + shown(review[k]), kValueColour);
    }
  }
  write_line(d);
}

void await_another_review(Door& d) {
  another_review_prompt(d);
  reset_input(d);
  for (;;) {
    if (poll_key(d) && is_enter(d.io.key)) return;
    check_exit_key(d);
  }
}

}  // namespace qlb
