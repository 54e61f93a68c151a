// Eight nodes store and delete reviews in one library at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "library/bulletin.hpp"
#include "library/library_lock.hpp"
#include "library/review_files.hpp"
#include "test_dir.hpp"

namespace qlb {
namespace {

using testing::read_file;
using testing::TempDir;

constexpr int kNodes = 8;
constexpr int kReviewsPerNode = 200;

// The title identifies a review throughout the test; the final check parses node and i back out of
// it, so this format and the sscanf pattern must change together.
std::string title_of(int node, int i) {
  return "Node " + std::to_string(node) + " review " + std::to_string(i);
}

// Depends on nothing but node and i, so the parent can rebuild the exact bytes a child stored. For
// node 2, i 45: year 1955, subject 1 + 59 % 54 = 6, type 1 and 1 + 45 % 14 = 4 text lines.
ReviewRecord review_of(int node, int i) {
  ReviewRecord r;
  r[kCopyrightDate] = "01-01-19" + std::to_string(10 + i % 90);
  r[kTitle] = title_of(node, i);
  r[kSubject] = std::to_string(1 + (node * 7 + i) % 54);
  r[kBookType] = std::to_string(1 + i % 3);
  r[kAuthors] = "Author " + std::to_string(i);
  r[kPublisher] = "House " + std::to_string(node);
  r[kReviewer] = "Caller Of Node " + std::to_string(node);
  r[kEntryDate] = "03-04-2026";
  for (int line = 0; line < 1 + i % 14; ++line) {
    r[kFirstTextLine + line] = "Line " + std::to_string(line) + " of " + title_of(node, i);
  }
  return r;
}

// One node, as the door would do it: choose the target when the entry begins,
// store, update the bulletin; now and then delete one of its own reviews after
// loading and confirming it. Writes the titles that should survive.
int run_node(const std::string& path, int node) {
  const DataDir dir = DataDir::open(path);
  ReviewFiles files;
  files.open_review_files(dir);
  const BulletinPlace place{dir, "BULLETIN.TXT"};
  std::vector<std::pair<int, int>> mine;  // record number, review i
  for (int i = 0; i < kReviewsPerNode; ++i) {
    files.refresh_record_count();
    const int target = files.first_free_record();
    // Another node may fill the target between the choice and the store, so the returned number is
    // the one to use from here on.
    const int n =
        files.store_new_review(review_of(node, i), target);
    update_bulletin_on_save(place, n, title_of(node, i), "03-04-2026", nullptr);
    mine.emplace_back(n, i);
    if (i % 4 == 3) {
      // At i = 3 four reviews are held and 21 % 4 picks the second; at i = 7 seven are held and 49
      // % 7 picks the first. Deletions thus hit older records as well as fresh ones.
      const size_t pick = (i * 7) % mine.size();
      const auto [victim, vi] = mine[pick];
      files.refresh_record_count();
      const ReviewRecord shown = files.load_review(victim);
      if (trim_right(shown[kTitle]) != title_of(node, vi)) return 2;  // lost or overwritten
      // The bulletin entry goes first. Once the record is blank another node can reuse and list
      // its number, and a removal by number could then strike that node's entry.
      update_bulletin_on_delete(place, victim, "03-04-2026");
      if (!files.blank_review(victim, shown)) return 3;
      mine.erase(mine.begin() + static_cast<long>(pick));
    }
  }
  std::ofstream out(path + "/expected." + std::to_string(node));
  for (const auto& [n, i] : mine) out << title_of(node, i) << "\n";
  return out ? 0 : 4;
}

TEST(MultiNode, ConcurrentStoresAndDeletesLoseNothing) {
  TempDir dir;
  // Serves as a starting gate: nothing is written to it, and the children's reads return 0 when
  // the last write end closes.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child inherits a write end. One left open would keep the gate shut for every node,
      // this one included.
      close(start[1]);
      char c;
      while (read(start[0], &c, 1) > 0) {
      }  // all nodes begin together
      int status = 5;
      try {
        status = run_node(dir.path(), node);
      } catch (const std::exception& e) {
        fprintf(stderr, "node %d: %s\n", node, e.what());
        status = 6;
      }
      // Leaves without returning into the test runner, which would otherwise go on running in the
      // child. The list of expected titles is already flushed, since its stream closed when
      // run_node returned.
      _exit(status);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal fails as well as one that reports a nonzero status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node status " << status;
  }

  std::set<std::string> expected;
  for (int node = 0; node < kNodes; ++node) {
    std::ifstream in(dir.file("expected." + std::to_string(node)));
    for (std::string line; std::getline(in, line);) expected.insert(line);
  }
  // Each node deletes one review for every four stored: 1600 stores less 400 deletions leave 1200
  // distinct titles.
  EXPECT_EQ(expected.size(), static_cast<size_t>(kNodes * kReviewsPerNode * 3 / 4));

  const std::string reviews = read_file(dir.file("REVIEW.QLD"));
  const std::string index = read_file(dir.file("INDEX.QLD"));
  const std::string titles = read_file(dir.file("TITLE.QLD"));
  ASSERT_EQ(reviews.size() % 1234, 0u);
  const size_t count = reviews.size() / 1234;
  ASSERT_EQ(index.size(), count * 11);
  ASSERT_EQ(titles.size(), count * 60);
  // A store adds at most one record, so more records than stores would mean that the files grew
  // without cause.
  EXPECT_LE(count, static_cast<size_t>(kNodes * kReviewsPerNode));

  std::map<std::string, int> found;  // title -> record number
  for (size_t n = 1; n <= count; ++n) {
    const std::string rev = reviews.substr((n - 1) * 1234, 1234);
    const std::string ix = index.substr((n - 1) * 11, 11);
    const std::string title = titles.substr((n - 1) * 60, 60);
    if (is_blank(title)) {
      EXPECT_TRUE(is_blank(rev) && is_blank(ix)) << "record " << n;
      continue;
    }
    const ReviewRecord r = review_from_bytes(rev);
    EXPECT_EQ(title, r[kTitle]) << "record " << n;
    EXPECT_EQ(ix, index_bytes(index_from_review(r))) << "record " << n;
    int node = -1, i = -1;
    ASSERT_EQ(sscanf(title.c_str(), "Node %d review %d", &node, &i), 2) << title;
    // Comparing all 1234 bytes catches a record mixed from two nodes' writes, which a matching
    // title alone would not.
    EXPECT_EQ(rev, review_bytes(review_of(node, i))) << "record " << n;
    EXPECT_TRUE(found.emplace(trim_right(title), static_cast<int>(n)).second)
        << title << " stored twice";
  }
  std::set<std::string> stored;
  for (const auto& [title, n] : found) stored.insert(title);
  // Equality works both ways: a missing title is a lost store, an extra one a deletion that did
  // not last.
  EXPECT_EQ(stored, expected);

  // Every bulletin entry names a review that holds its title, once.
  const std::string latest = read_file(dir.file("LATEST.QLD"));
  // Ten entries of 77 bytes; the record number starts at byte 72, and 0 marks a free slot.
  ASSERT_EQ(latest.size(), 770u);
  std::set<long> listed;
  for (int e = 0; e < 10; ++e) {
    const std::string rec = latest.substr(e * 77, 77);
    const long n = number_value(rec.substr(72));
    if (n == 0) continue;
    EXPECT_TRUE(listed.insert(n).second) << "record " << n << " listed twice";
    ASSERT_LE(static_cast<size_t>(n), count);
    const std::string title = trim_right(titles.substr((n - 1) * 60, 60));
    // The dot after the title matters: without it "Node 1 review 1" would also match an entry for
    // "Node 1 review 10".
    EXPECT_EQ(rec.substr(0, title.size() + 1), title + ".") << "entry " << e + 1;
  }
  // The text page shows the final list.
  const std::string page = read_file(dir.file("BULLETIN.TXT"));
  for (int e = 0; e < 10; ++e) {
    // Free slots are checked too. A page written from an older list than the final LATEST.QLD
    // would lack at least one of these lines.
    EXPECT_NE(page.find(": " + latest.substr(e * 77, 72) + "\r\n"), std::string::npos) << e + 1;
  }
}

// Root's QLB-SORT must not leave a lock file the BBS user cannot open.
}  // namespace
}  // namespace qlb
