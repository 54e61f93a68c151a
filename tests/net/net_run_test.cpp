// Three boards, A and B linked through a hub H, each with its own library,
// inbound and outbound; the mailer is played by moving the files each flow
// file names into the link's inbound. The rules of sharing, end to end over
// the real record access.
#include "net/net_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "library/layout.hpp"
#include "library/review_files.hpp"
#include "net/bundle.hpp"
#include "net/ledger.hpp"
#include "sort/sort_run.hpp"
#include "tests/support/temp_dir.hpp"

namespace qlb::net {
namespace {

namespace fs = std::filesystem;

ReviewRecord review(const std::string& title, const std::string& reviewer = "Bob Writer") {
  ReviewRecord r;
  r[kCopyrightDate] = "1990";
  r[kTitle] = title;
  r[kSubject] = "7";
  r[kBookType] = "2";
  r[kAuthors] = "An Author";
  r[kPublisher] = "A Publisher";
  r[kReviewer] = reviewer;
  r[kEntryDate] = "05-01-2026";
  r[kFirstTextLine] = "Text of " + title;
  return r;
}

struct Board {
  Board(const std::string& address, const std::string& links) {
    for (const char* sub : {"data", "in", "out"}) fs::create_directory(root.file(sub));
    data = DataDir::open(root.file("data"));
    config.address = *parse_address(address);
    config.links = *parse_address_list(links);
    config.inbound = root.file("in");
    config.outbound = root.file("out");
    config.bulletin_file_name = "BULLETIN.TXT";
  }
  NetCounts run() {
    NetCounts c = run_net(
        NetRun{data, config, "05-02-2026", [&](const std::string& l) { log.push_back(l); }});
    return c;
  }
  int write(const ReviewRecord& r) {
    ReviewFiles f;
    f.open_review_files(data);
    return f.store_new_review(r, f.first_free_record());
  }
  bool remove(const std::string& title) {
    ReviewFiles f;
    f.open_review_files(data);
    for (int n = 1; n <= f.record_count(); ++n) {
      const ReviewRecord r = f.load_review(n);
      if (trim_right(r[kTitle]) == title) return f.blank_review(n, r);
    }
    return false;
  }
  // Title -> how many records hold it.
  std::map<std::string, int> titles() {
    std::map<std::string, int> out;
    ReviewFiles f;
    f.open_review_files(data);
    for (int n = 1; n <= f.record_count(); ++n) {
      const std::string t = trim_right(f.read_title_record(n));
      if (!t.empty()) ++out[t];
    }
    return out;
  }
  std::string in(const std::string& name) const { return root.file("in") + "/" + name; }
  std::vector<std::string> inbound() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root.file("in")))
      names.push_back(e.path().filename().string());
    return names;
  }

  test::TempDir root;
  DataDir data;
  NetConfig config;
  std::vector<std::string> log;
};

// The mailer: every file named in `from`'s flow file for `to` goes to `to`'s
// inbound; returns their bytes (for resending); the flow file is emptied.
std::vector<std::string> poll(Board& from, Board& to) {
  const std::string flo = from.config.outbound + "/" + flow_file_name(to.config.address);
  std::vector<std::string> moved;
  if (!test::exists(flo)) return moved;
  const std::string text = test::read_file(flo);
  size_t pos = 0;
  for (size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows mailer's line
    EXPECT_EQ(line[0], '^');
    const fs::path path = line.substr(1);
    EXPECT_EQ(path.parent_path(), fs::path(from.config.outbound));
    moved.push_back(test::read_file(path.string()));
    fs::rename(path, to.in(path.filename().string()));
  }
  fs::remove(flo);
  return moved;
}

struct Network : ::testing::Test {
  Board a{"1:1/1", "1:1/10"}, h{"1:1/10", "1:1/1 1:1/2"}, b{"1:1/2", "1:1/10"};
  // One round: A and B, a poll, H, a poll, A and B.
  void round() {
    a.run();
    b.run();
    poll(a, h);
    poll(b, h);
    h.run();
    poll(h, a);
    poll(h, b);
    a.run();
    b.run();
  }
};

TEST_F(Network, AReviewTravelsThroughTheHubOnceAndNothingComesBack) {
  a.write(review("Dune"));
  a.run();
  ASSERT_EQ(poll(a, h).size(), 1u);
  h.run();
  EXPECT_TRUE(poll(h, a).empty()) << "the hub sent the review back to its sender";
  EXPECT_EQ(poll(h, b).size(), 1u);
  b.run();
  round();
  EXPECT_EQ(h.titles(), (std::map<std::string, int>{{"Dune", 1}}));
  EXPECT_EQ(b.titles(), (std::map<std::string, int>{{"Dune", 1}}));
  EXPECT_EQ(a.titles(), (std::map<std::string, int>{{"Dune", 1}}));
  // It arrived as a caller's review does: with its bulletin entry.
  EXPECT_EQ(test::read_file(b.root.file("data/LATEST.QLD")).substr(0, 4), "Dune");
  EXPECT_NE(test::read_file(b.root.file("data/BULLETIN.TXT")).find("Dune"), std::string::npos);
  // Nothing is owed any more: a further round sends nothing.
  EXPECT_EQ(a.run().bundles_out + h.run().bundles_out + b.run().bundles_out, 0);
  // B's review goes the other way.
  b.write(review("Emma", "Carol Reader"));
  round();
  EXPECT_EQ(a.titles(), (std::map<std::string, int>{{"Dune", 1}, {"Emma", 1}}));
}

TEST_F(Network, TheWritersDeleteSpreadsALocalDeleteStaysLocal) {
  a.write(review("Dune"));
  a.write(review("Emma"));
  round();
  ASSERT_EQ(b.titles().size(), 2u);
  ASSERT_TRUE(a.remove("Dune"));  // by its writer, on its own board
  ASSERT_TRUE(b.remove("Emma"));  // on another board
  round();
  round();
  EXPECT_EQ(h.titles(), (std::map<std::string, int>{{"Emma", 1}}));
  EXPECT_EQ(b.titles(), (std::map<std::string, int>{}));
  EXPECT_EQ(a.titles(), (std::map<std::string, int>{{"Emma", 1}}));
  // The bulletin lost Dune's entry where the delete arrived.
  EXPECT_EQ(test::read_file(h.root.file("data/LATEST.QLD")).find("Dune"), std::string::npos);
}

TEST_F(Network, RepeatsReordersAndResendsChangeNothingTwice) {
  a.write(review("Dune"));
  a.run();
  const std::vector<std::string> first = poll(a, h);
  ASSERT_EQ(first.size(), 1u);
  h.run();
  // The same bundle again (a mailer that sent it twice, under the name binkd
  // gives a second copy while the first is still in the inbound): nothing new.
  test::write_file(h.in("QLB-1-1-1-00000001.QNB"), first[0]);
  test::write_file(h.in("QLB-1-1-1-00000001.QNB.1"), first[0]);
  const NetCounts again = h.run();
  EXPECT_EQ(again.bundles_in, 2);
  EXPECT_EQ(again.stored, 0);
  EXPECT_TRUE(h.inbound().empty());
  EXPECT_EQ(h.titles(), (std::map<std::string, int>{{"Dune", 1}}));

  // A delete overtakes its review: the review, arriving late, stays out.
  a.write(review("Emma"));
  a.run();
  const std::vector<std::string> review_bundle = poll(a, h);
  ASSERT_TRUE(a.remove("Emma"));
  a.run();
  poll(a, h);
  h.run();
  test::write_file(h.in("QLB-late.QNB"), review_bundle[0]);
  h.run();
  EXPECT_EQ(h.titles(), (std::map<std::string, int>{{"Dune", 1}}));

  // A bundle lost on the way is sent again (the sysop copies it back): B
  // deleted its copy of Dune meanwhile, and the resend does not bring it back.
  const std::vector<std::string> to_b = poll(h, b);
  ASSERT_FALSE(to_b.empty());
  b.run();
  ASSERT_EQ(b.titles(), (std::map<std::string, int>{{"Dune", 1}}));
  ASSERT_TRUE(b.remove("Dune"));
  b.run();
  for (size_t i = 0; i < to_b.size(); ++i) {
    test::write_file(b.in("QLB-1-1-10-resent" + std::to_string(i) + ".QNB"), to_b[i]);
  }
  EXPECT_EQ(b.run().stored, 0);
  EXPECT_EQ(b.titles(), (std::map<std::string, int>{}));
}

TEST_F(Network, QlbSortBetweenRunsChangesNothing) {
  a.write(review("Zebra"));
  a.write(review("Apple"));
  round();
  ASSERT_TRUE(a.remove("Zebra"));
  for (Board* x : {&a, &h, &b}) {
    ASSERT_NE(run_sort(x->data).outcome, SortOutcome::kFailed);
  }
  round();
  round();
  for (Board* x : {&a, &h, &b}) {
    EXPECT_EQ(x->titles(), (std::map<std::string, int>{{"Apple", 1}})) << x->config.address.text();
  }
  EXPECT_EQ(a.run().bundles_out + h.run().bundles_out + b.run().bundles_out, 0);
}

TEST_F(Network, BadBundlesAreSetAsideAndReachNothing) {
  a.write(review("Dune"));
  a.run();
  const std::string good = poll(a, h)[0];
  fs::remove(h.in(h.inbound()[0]));
  std::string corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x20;
  test::write_file(h.in("QLB-corrupt.QNB"), corrupt);
  // A well-formed bundle from a board that is not a link.
  Bundle stranger{*parse_address("1:1/99"), h.config.address, {}};
  Item item;
  item.origin = stranger.from;
  item.record = review_bytes(review("Stranger"));
  item.id = review_id(item.record);
  stranger.items.push_back(item);
  test::write_file(h.in("QLB-stranger.qnb"), encode_bundle(stranger));
  // A bundle meant for another board.
  Bundle other{a.config.address, b.config.address, {item}};
  test::write_file(h.in("QLB-other.QNB"), encode_bundle(other));
  // Not a regular file: a link to something outside the inbound (where the
  // system lets the test make one).
  std::error_code no_link;
  fs::create_symlink("/etc/passwd", h.in("QLB-link.QNB"), no_link);
  const int refused = no_link ? 3 : 4;
  const NetCounts c = h.run();
  EXPECT_EQ(c.refused, refused);
  EXPECT_EQ(c.stored, 0);
  EXPECT_EQ(h.titles(), (std::map<std::string, int>{}));
  for (const char* n :
       {"QLB-corrupt.QNB.bad", "QLB-stranger.qnb.bad", "QLB-other.QNB.bad", "QLB-link.QNB.bad"}) {
    EXPECT_TRUE(test::exists(h.in(n)) || (no_link && n[4] == 'l')) << n;
  }
  int refusals = 0;
  for (const std::string& l : h.log) refusals += l.rfind("refused bundle ", 0) == 0;
  EXPECT_EQ(refusals, refused);
}

TEST_F(Network, ADeleteCountsOnlyFromTheBoardTheReviewWasWrittenOn) {
  a.write(review("Dune"));
  round();
  ReviewFiles f;
  f.open_review_files(a.data);
  const std::string id = review_id(review_bytes(f.load_review(1)));
  f.close_review_files();
  auto forged = [&](const Board& from, const Board& to, const Address& origin) {
    Item del;
    del.kind = Item::kDelete;
    del.id = id;
    del.origin = origin;
    Bundle bundle{from.config.address, to.config.address, {del}};
    test::write_file(to.in("QLB-forged.QNB"), encode_bundle(bundle));
  };
  // B says Dune was deleted on B, where it was not written: H keeps it.
  forged(b, h, b.config.address);
  h.run();
  EXPECT_EQ(h.titles(), (std::map<std::string, int>{{"Dune", 1}}));
  // H says A deleted Dune: A, where it was written and still is, keeps it.
  forged(h, a, a.config.address);
  a.run();
  EXPECT_EQ(a.titles(), (std::map<std::string, int>{{"Dune", 1}}));
  // The delete from Dune's own board, relayed by the hub, counts.
  forged(h, b, a.config.address);
  b.run();
  EXPECT_EQ(b.titles(), (std::map<std::string, int>{}));
}

TEST_F(Network, AnImportCutShortStoresEachReviewOnce) {
  a.write(review("Dune"));
  a.write(review("Emma"));
  a.run();
  const std::string bundle = poll(a, h)[0];
  h.run();
  ASSERT_EQ(h.titles().size(), 2u);
  // As if the power went after Dune was stored: the ledger still says
  // pending, the bundle is still in the inbound, Emma's record is not there.
  Ledger l = Ledger::load(h.data);
  for (auto& [id, e] : l.entries()) e.state = State::kPending;
  l.save(h.data);
  ASSERT_TRUE(h.remove("Emma"));
  test::write_file(h.in("QLB-1-1-1-00000001.QNB"), bundle);
  h.run();
  EXPECT_EQ(h.titles(), (std::map<std::string, int>{{"Dune", 1}, {"Emma", 1}}));
  Ledger after = Ledger::load(h.data);
  for (auto& [id, e] : after.entries()) EXPECT_EQ(e.state, State::kLive);
}

TEST_F(Network, TheFlowFileNamesTheBundleAsTheMailerDoes) {
  a.write(review("Dune"));
  a.run();
  const std::string flo = test::read_file(a.root.file("out/0001000a.flo"));
  EXPECT_EQ(flo, flow_line(a.config.outbound, "QLB-1-1-1-00000001.QNB"));
  EXPECT_TRUE(test::exists(a.root.file("out/QLB-1-1-1-00000001.QNB")));
  EXPECT_FALSE(test::exists(a.root.file("out/0001000a.bsy")));
  // The mailer is in a session with the link (its busy flag): nothing is
  // written for it, and the review waits for the next run.
  a.write(review("Emma"));
  test::write_file(a.root.file("out/0001000a.bsy"), "");
  EXPECT_EQ(a.run().bundles_out, 0);
  fs::remove(a.root.file("out/0001000a.bsy"));
  EXPECT_EQ(a.run().reviews_out, 1);
}

TEST_F(Network, BoundsOnTheOutboundAndTheLedger) {
  // While 50 of its bundles wait in the outbound (the mailer is not
  // polling), a board writes no more; the reviews wait in the ledger.
  for (int i = 0; i < kMaxQueuedBundles; ++i) {
    test::write_file(a.root.file("out/QLB-1-1-1-9" + std::to_string(1000000 + i) + ".QNB"), "");
  }
  a.write(review("Dune"));
  EXPECT_EQ(a.run().bundles_out, 0);
  fs::remove(a.root.file("out/QLB-1-1-1-91000000.QNB"));
  EXPECT_EQ(a.run().reviews_out, 1);

  // The ledger forgets the oldest deletes owed to nobody first.
  Ledger l;
  for (size_t i = 0; i < kMaxLedgerEntries + 10; ++i) {
    char id[65];
    std::snprintf(id, sizeof id, "%064zx", i);
    const bool owed = i < 5;  // the oldest five are still owed to a link
    l.entries()[id] =
        Entry{i % 2 ? State::kDeleted : State::kGoneHere, Address{1, 1, 1}, static_cast<long>(i),
              owed ? std::vector<Address>{{1, 1, 2}} : std::vector<Address>{}};
  }
  l.prune();
  EXPECT_EQ(l.entries().size(), kMaxLedgerEntries);
  for (size_t i : {0, 4, 20, 100}) {
    char id[65];
    std::snprintf(id, sizeof id, "%064zx", i);
    EXPECT_EQ(l.find(id) != nullptr, i < 5 || i >= 15) << i;
  }
}

TEST_F(Network, ADamagedLedgerStopsTheRunBeforeAnything) {
  a.write(review("Dune"));
  a.run();
  poll(a, h);
  h.run();
  a.write(review("Emma"));
  std::string state = test::read_file(a.root.file("data/QLB-NET.DAT"));
  state[state.size() / 2] ^= 1;
  test::write_file(a.root.file("data/QLB-NET.DAT"), state);
  EXPECT_THROW(a.run(), NetError);
  EXPECT_FALSE(test::exists(a.root.file("out/0001000a.flo")));
}

TEST(FlowLine, WindowsPathsAsAWindowsMailerWritesThem) {
  EXPECT_EQ(flow_line("/var/spool/ftn/out", "B.QNB"), "^/var/spool/ftn/out/B.QNB\n");
  EXPECT_EQ(flow_line("/var/spool/ftn/out/", "B.QNB"), "^/var/spool/ftn/out/B.QNB\n");
  EXPECT_EQ(flow_line("C:\\FTN\\OUT", "B.QNB"), "^C:\\FTN\\OUT\\B.QNB\r\n");
  EXPECT_EQ(flow_line("\\\\server\\ftn\\", "B.QNB"), "^\\\\server\\ftn\\B.QNB\r\n");
}

}  // namespace
}  // namespace qlb::net
