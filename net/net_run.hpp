// One run of QLB-NET on a data directory: every bundle in the secure inbound
// that comes from a link is imported, then the library is compared with the
// ledger (reviews written or deleted here since the last run), then each
// link is sent, in bundles in the outbound named in its flow file, what it
// is owed. The library is reached only through its record access
// (library/review_files.hpp) and bulletin updates, under the same locks as
// the door: a review arrives as a caller's new review does, and leaves as a
// caller's delete does.
//
// Identity: a review is known by the SHA-256 of its 1234 stored bytes, which
// never change once saved; so the same review in two record numbers, on two
// boards or after QLB-SORT, is one review.
//
// Rules:
//  - a review of this board goes to every link; an imported one to every
//    other link (nothing goes back to the link it came from); one already
//    known (live, or deleted) is not stored again;
//  - a review deleted here that was written here: the delete goes to every
//    link, and removes the review wherever it arrives (and goes on from
//    there); one deleted here that was written elsewhere is gone here only,
//    and never stored here again;
//  - a delete is believed only from the origin the review is known by; a
//    delete of this board's own live review from elsewhere is ignored.
//
// A power cut at any moment: an import is noted in the ledger (pending)
// before its reviews are stored and the bundle is removed only after the
// ledger says they are; a rerun finds the bundle again and stores what is
// not yet there, so each review is stored once or not at all. Bundles are
// sent at least once (a bundle written but not yet noted in the ledger is
// written again), and duplicates change nothing where they arrive.
#pragma once

#include <functional>
#include <string>

#include "net/net_config.hpp"
#include "platform/data_dir.hpp"

namespace qlb::net {

// At most this many bundles are imported per run (the rest wait for the
// next), and a refused bundle is set aside only while fewer than
// kMaxSetAside are (beyond, it is removed).
constexpr int kMaxBundlesPerRun = 100;
constexpr int kMaxSetAside = 100;
// Nothing is sent while this many bundles of ours wait in the outbound.
constexpr int kMaxQueuedBundles = 50;
// Items per bundle written (a bundle stays below kMaxBundleBytes).
constexpr int kItemsPerBundle = 2000;

struct NetCounts {
  int bundles_in = 0, refused = 0, stored = 0, deleted = 0, known = 0;
  int bundles_out = 0, reviews_out = 0, deletes_out = 0;
  int new_here = 0, deleted_here = 0;
};

struct NetRun {
  const DataDir& dir;
  const NetConfig& config;
  std::string today;                            // "MM-DD-YYYY", for the bulletin
  std::function<void(const std::string&)> log;  // one QLB.LOG line
  int wait_seconds = 0;                         // while QLB-SORT holds the library
};

// Throws NetError or FileError (nothing of a failed step is half done: the
// run can be repeated).
NetCounts run_net(const NetRun& run);

}  // namespace qlb::net
