// qlb-generate: writes a library of N reviews for benchmarks and trials.
//
//   qlb-generate DIR N [--seed S] [--blanks PERCENT]
//
// REVIEW.QLD, INDEX.QLD, TITLE.QLD and LATEST.QLD in DIR (created when
// missing, replaced when present) with N records (1..32767): titles made of
// common words, subjects 1..54, types 1..3, entry dates MM-DD-YYYY in
// 1990..2026, 1 to 14 text lines; about PERCENT of the records blank (as
// deleted reviews leave them). The same seed gives the same bytes.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "library/layout.hpp"

namespace {

using qlb::ReviewRecord;

// A small generator of our own: std::mt19937 is portable, but the standard
// distributions are not, and the same seed must give the same files anywhere.
class Random {
 public:
  // The + 1 makes seed 0 start from state 1. From state 0 the shifts and xors in next() would give
  // 0 for ever.
  explicit Random(uint64_t seed) : state_(seed * 2654435761u + 1) {}
  // Returns the upper 32 bits of the product. The product itself is not stored, so state_ carries
  // only the shifted value on to the next draw.
  uint32_t next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 2685821657736338717ull) >> 32);
  }
  // Gives 0 to n - 1; n must be at least 1. The remainder is taken unsigned, before the cast, so a
  // draw above the int range cannot turn negative: 4000000000 with n = 6 gives 4.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  // Both ends are included: between(1, 12) is 1 + below(12), so 1 to 12.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  template <typename T, size_t N>
  const T& pick(const T (&items)[N]) {
    // N comes from the array's type, so a table can grow with no count to update. A longer table
    // does change what a given seed produces.
    return items[below(static_cast<int>(N))];
  }

 private:
  // Each draw advances this, so one draw added or removed anywhere alters everything generated
  // after it.
  uint64_t state_;
};

const char* const kAdjectives[] = {"Silent",   "Last",      "Hidden",  "Broken", "Golden",
                                   "Northern", "Lost",      "Secret",  "Quiet",  "Burning",
                                   "Distant",  "Forgotten", "Crimson", "Winter", "Little",
                                   "Endless",  "Wild",      "Hollow",  "Iron",   "Glass",
                                   "Second",   "Midnight",  "Bitter",  "Gentle", "Restless"};
const char* const kNouns[] = {"River",   "Garden",   "Empire",   "Voyage",  "Kingdom",  "Harbor",
                              "Orchard", "Mountain", "Letters",  "House",   "Machine",  "Country",
                              "Island",  "Station",  "Bridge",   "Library", "Season",   "Promise",
                              "Compass", "Lantern",  "Frontier", "Archive", "Crossing", "Signal"};
// These follow "of" in a title, so entries that need an article carry their own in lower case, as
// in "Voyage of the North".
const char* const kPlaces[] = {"Avalon",     "the North",  "Prague",    "the Sea",    "Kansas",
                               "Mars",       "the Valley", "Dublin",    "the Desert", "Lisbon",
                               "the Plains", "Kyoto",      "the Coast", "Quebec",     "the Marsh"};
const char* const kTopics[] = {"Gardening",
                               "Home Repair",
                               "Small Business",
                               "Bread Baking",
                               "Personal Finance",
                               "Bird Watching",
                               "Chess",
                               "Photography",
                               "Woodworking",
                               "Sailing",
                               "Astronomy",
                               "Modem Communications",
                               "Canning and Preserving",
                               "Fly Fishing",
                               "Genealogy"};
const char* const kFirstNames[] = {"Mary",  "John",  "Linda", "Robert", "Susan", "James", "Karen",
                                   "David", "Nancy", "Paul",  "Betty",  "Mark",  "Helen", "George",
                                   "Ruth",  "Frank", "Carol", "Walter", "Joan",  "Henry"};
const char* const kLastNames[] = {
    "Smith",  "Johnson", "Miller",   "Davis", "Wilson", "Anderson", "Taylor", "Thomas", "Moore",
    "Martin", "Jackson", "Thompson", "White", "Harris", "Clark",    "Lewis",  "Walker", "Hall",
    "Young",  "King",    "Wright",   "Scott", "Green",  "Baker",    "Nelson", "Carter", "Mitchell"};
const char* const kPublishers[] = {"Random House",
                                   "Bantam Books",
                                   "Penguin",
                                   "Harper & Row",
                                   "Simon & Schuster",
                                   "Ballantine",
                                   "Tor Books",
                                   "Doubleday",
                                   "Knopf",
                                   "Little, Brown",
                                   "Scribner",
                                   "Houghton Mifflin",
                                   "DAW Books",
                                   "Ace Books",
                                   "Sybex",
                                   "Microsoft Press",
                                   "Que"};
// A word listed twice, such as "are", is drawn twice as often. Words are in lower case because
// text_line capitalises the one that starts a line.
const char* const kWords[] = {
    "the",       "book",     "story", "author",  "writes",     "with",   "a",
    "clear",     "voice",    "and",   "its",     "characters", "are",    "well",
    "drawn",     "plot",     "moves", "slowly",  "at",         "first",  "but",
    "ending",    "is",       "worth", "waiting", "for",        "I",      "would",
    "recommend", "this",     "to",    "anyone",  "who",        "enjoys", "good",
    "reading",   "chapters", "on",    "history", "of",         "are",    "especially",
    "useful",    "some",     "parts", "drag",    "overall",    "fine",   "effort"};

std::string name(Random& rnd) {
  return std::string(rnd.pick(kFirstNames)) + " " + rnd.pick(kLastNames);
}

std::string title(Random& rnd) {
  // Six equally likely title shapes; default takes the draw of 5.
  switch (rnd.below(6)) {
    case 0:
      return std::string("The ") + rnd.pick(kAdjectives) + " " + rnd.pick(kNouns);
    case 1:
      return std::string(rnd.pick(kNouns)) + " of " + rnd.pick(kPlaces);
    case 2:
      return std::string("A Beginner's Guide to ") + rnd.pick(kTopics);
    case 3:
      return std::string("The ") + rnd.pick(kNouns) + " at the End of " + rnd.pick(kPlaces);
    case 4:
      return std::string(rnd.pick(kAdjectives)) + " " + rnd.pick(kNouns) + ", Book " +
             std::to_string(rnd.between(1, 9));
    default:
      return std::string(rnd.pick(kTopics)) + " for Everyone";
  }
}

std::string date(Random& rnd, int first_year, int last_year) {
  // February has 28 days here, so every date made is valid whatever year is drawn with it.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int month = rnd.between(1, 12);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month, rnd.between(1, kDays[month - 1]),
                rnd.between(first_year, last_year));
  return buf;
}

// Joins random words until the next one would not fit. That last word is dropped, though its draw
// is spent.
std::string text_line(Random& rnd) {
  std::string line;
  for (;;) {
    const std::string word = rnd.pick(kWords);
    // The 1 is the joining space, counted for the first word too. The words take at most
    // kTextWidth - 4 characters, and the full stop brings the line to at most kTextWidth - 3.
    if (line.size() + 1 + word.size() > static_cast<size_t>(qlb::kTextWidth) - 4) break;
    line += (line.empty() ? "" : " ") + word;
  }
  // Needs at least one word in the line. The longest words have 10 letters, so that holds while
  // kTextWidth is 15 or more.
  line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  return line + ".";
}

ReviewRecord review(Random& rnd) {
  ReviewRecord r;
  r[qlb::kCopyrightDate] = date(rnd, 1900, 2026);
  r[qlb::kTitle] = title(rnd);
  // Only subjects 1 to 9 spend the extra below(4) draw, and about a quarter of them get the
  // leading zero.
  const int subject = rnd.between(1, 54);
  // Typed either way: "7" (stored "7 ") or "07".
  r[qlb::kSubject] =
      subject < 10 && rnd.below(4) == 0 ? "0" + std::to_string(subject) : std::to_string(subject);
  r[qlb::kBookType] = std::to_string(rnd.between(1, 3));
  r[qlb::kAuthors] = rnd.below(5) == 0 ? name(rnd) + " and " + name(rnd) : name(rnd);
  r[qlb::kPublisher] = rnd.pick(kPublishers);
  r[qlb::kReviewer] = name(rnd);
  r[qlb::kEntryDate] = date(rnd, 1990, 2026);
  // At least one text line is filled; the entries after the last one drawn stay as ReviewRecord
  // leaves them.
  const int lines = rnd.between(1, qlb::kTextLines);
  for (int i = 0; i < lines; ++i) r[qlb::kFirstTextLine + i] = text_line(rnd);
  return r;
}

// Replaces the file's whole contents, in binary mode so that no byte is translated. If the open
// fails, the stream stays failed, the write does nothing and the result is false.
bool write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Returns exit status 2 for a bad command line, so main can return the call directly. Failures on
// the disk give 1 instead.
int usage() {
  std::fprintf(stderr, "usage: qlb-generate DIR N [--seed S] [--blanks PERCENT]  (N 1..32767)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string dir = argv[1];
  // Text that is not a number gives 0, which the range check below turns away.
  const long n = std::strtol(argv[2], nullptr, 10);
  uint64_t seed = 1;
  int blank_percent = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, fails the i + 1 test and ends in usage().
    if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--blanks" && i + 1 < argc) {
      blank_percent = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (n < 1 || n > 32767 || blank_percent < 0 || blank_percent > 100) return usage();
  // Makes only the last part of the path, so the parent must exist. A directory that is already
  // there is accepted.
  if (::mkdir(dir.c_str(), 0775) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "qlb-generate: %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }

  Random rnd(seed);
  std::string reviews, index, titles;
  reviews.reserve(static_cast<size_t>(n) * qlb::kReviewLen);
  // A sliding window over the filled records, holding at most kBulletinEntries of them with their
  // record numbers.
  std::vector<std::pair<int, ReviewRecord>> latest;  // newest last
  for (int rec = 1; rec <= n; ++rec) {
    ReviewRecord r;
    // With 25 percent, draws 0 to 24 leave the record blank and 25 to 99 fill it. So 0 blanks none
    // and 100 blanks all. The draw is made even at 0.
    if (rnd.below(100) >= blank_percent) {
      r = review(rnd);
      latest.emplace_back(rec, r);
      if (latest.size() > static_cast<size_t>(qlb::kBulletinEntries)) latest.erase(latest.begin());
    }
    // Blank records are appended too. All three strings gain one entry per pass, which keeps the
    // same record number at the same place in each file.
    reviews += qlb::review_bytes(r);
    index += qlb::index_bytes(qlb::index_from_review(r));
    titles += qlb::title_bytes(r);
  }
  std::string bulletin;
  // Walks backwards so the highest record number comes first. Newest here means last generated;
  // the entry dates are random and play no part in the order.
  for (auto it = latest.rbegin(); it != latest.rend(); ++it) {
    bulletin += qlb::bulletin_line_text(qlb::trim_right(it->second[qlb::kTitle]),
                                        it->second[qlb::kEntryDate]) +
                qlb::bulletin_number_field(it->first);
  }
  // Fills the places left over when fewer than kBulletinEntries records were filled. The test
  // counts bytes, so it relies on entries and free slots being kBulletinLen long.
  while (bulletin.size() < static_cast<size_t>(qlb::kBulletinEntries * qlb::kBulletinLen)) {
    bulletin += qlb::free_bulletin_slot();
  }
  const std::string base = dir + "/";
  // Nothing is written until all four contents are complete in memory. The first failure skips the
  // remaining files, and those already written stay in the directory.
  if (!write_all(base + "REVIEW.QLD", reviews) || !write_all(base + "INDEX.QLD", index) ||
      !write_all(base + "TITLE.QLD", titles) || !write_all(base + "LATEST.QLD", bulletin)) {
    std::fprintf(stderr, "qlb-generate: cannot write the files in %s\n", dir.c_str());
    return 1;
  }
  // The count is n, blank records included.
  std::printf("%ld records written to %s\n", n, dir.c_str());
  return 0;
}
