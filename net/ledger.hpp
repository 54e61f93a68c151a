// QLB-NET's own memory, QLB-NET.DAT in the data directory: every review it
// has seen by identity, where it was written, whether it is still live, and
// which links are still owed it (or its delete). Written whole each time:
// a new file, synced, renamed over the old one, the directory synced; so a
// power cut leaves the old state or the new one. Bounded: when it holds
// more than kMaxLedgerEntries, the oldest deletes that are owed to no link
// are forgotten first.
//
//   QLB-NET STATE 1 LF
//   RUN <runs so far> LF
//   NEXT <next bundle number> LF
//   <id> SP <state> SP <origin> SP <run> SP <owed links, comma-separated, or -> LF ...
//   END <SHA-256 of every byte before this line> LF
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/address.hpp"
#include "platform/data_dir.hpp"

namespace qlb::net {

constexpr char kLedgerName[] = "QLB-NET.DAT";
constexpr size_t kMaxLedgerEntries = 65536;
constexpr long long kMaxLedgerBytes = 16 * 1024 * 1024;

// A run that cannot go on: the message is the QLB.LOG line.
class NetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class State : char {
  kPending = 'P',   // an import began: the review may or may not be stored yet
  kLive = 'L',      // in the library (or owed to links before it was deleted here)
  kDeleted = 'D',   // deleted by its writer on its own board: the delete spreads
  kGoneHere = 'X',  // deleted on this board only; never stored here again
};

struct Entry {
  State state = State::kLive;
  Address origin;
  long run = 0;               // the run that last changed it
  std::vector<Address> owed;  // links still to be sent the review (or its delete)
};

class Ledger {
 public:
  // Reads QLB-NET.DAT; a missing file is an empty ledger. A file that is not
  // a whole, checked state file throws NetError (nothing is guessed: a lost
  // state would resend the library as this board's own).
  static Ledger load(const DataDir& dir);
  void save(const DataDir& dir);

  std::map<std::string, Entry>& entries() { return entries_; }
  Entry* find(const std::string& id);
  long run() const { return run_; }
  void begin_run() { ++run_; }
  long take_bundle_number() { return next_bundle_++; }

  // Drops the oldest deletes owed to nobody while over the bound.
  void prune();

 private:
  std::string text() const;
  std::map<std::string, Entry> entries_;
  long run_ = 0;
  long next_bundle_ = 1;
};

}  // namespace qlb::net
