#include "reading/title_list.hpp"

#include <algorithm>

#include "door/errors.hpp"
#include "door/output.hpp"

namespace qlb {

std::string title_label(int record_number) {
  std::string label = " " + std::to_string(record_number) + ": ";
  if (label.size() < 6) label.insert(0, 6 - label.size(), ' ');
  return label;
}

std::vector<TitleRow> build_title_set(Door& d, int first) {
  std::vector<TitleRow> rows;
  const int count = std::min(kTitleSetSize, d.files.record_count() - first + 1);
  if (count <= 0) return rows;
  std::vector<std::string> titles;
  guarded(d, [&] { titles = d.files.read_title_set(first, count); });
  for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
    // A blank title is a deleted review: no row, so the set keeps a gap.
    if (!is_blank(titles[i])) rows.push_back(TitleRow{first + i, titles[i]});
  }
  return rows;
}

void show_title_set(Door& d, const std::vector<TitleRow>& rows) {
  show_title(d, "Read A Review");
  for (const TitleRow& row : rows) {
    write(d, title_label(row.record_number) + " ", kDefaultColour);
    write_line(d, shown(row.title), 7);
  }
  write_line(d);
  d.io.prompt_flag = 1;
  write_prompt(d, "      Enter number and press (ENTER). Press (N)ext set or (E)xit ", 2);
  // An empty write leaves the colour set, so the caller's typing shows in 7.
  write(d, "", 7);
}

}  // namespace qlb
