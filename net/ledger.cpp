/*
 * Keeps the ledger as checksummed text. load checks size, checksum, header and entries in that
 * order and throws NetError at the first fault, while text() writes the same form for save.
 * Changes, prune's included, stay in memory until save is called.
 */
#include "net/ledger.hpp"

#include <algorithm>
#include <sstream>

#include "library/file_error.hpp"
#include "net/sha256.hpp"
#include "net/whole_file.hpp"

namespace qlb::net {

namespace {

constexpr char kMagic[] = "QLB-NET STATE 1";

// The "-" keeps the column filled, since load splits entries at blanks.
std::string owed_text(const std::vector<Address>& owed) {
  if (owed.empty()) return "-";
  std::string out;
  for (const Address& a : owed) out += (out.empty() ? "" : ",") + a.text();
  return out;
}

bool valid_state(char c) { return c == 'P' || c == 'L' || c == 'D' || c == 'X'; }

[[noreturn]] void corrupt(const DataDir& dir, const std::string& why) {
  throw NetError(dir.shown(kLedgerName) + " is damaged (" + why +
                 "); restore it from a backup, or remove it to start afresh");
}

}  // namespace

// The pointer stays good while other entries are added, until this one is erased.
Entry* Ledger::find(const std::string& id) {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

Ledger Ledger::load(const DataDir& dir) {
  Ledger l;
  File file = dir.open_file(kLedgerName, Access::kRead, Links::kRefuse, kPlaceNone, true);
  // The new ledger starts at run 0 with bundle number 1.
  if (!file.is_open()) return l;
  const std::string path = dir.shown(kLedgerName);
  const int64_t length = file.length(kPlaceNone, path);
  if (length > kMaxLedgerBytes) corrupt(dir, "too large");
  std::string text(static_cast<size_t>(length), '\0');
  text.resize(file.read_at(text.data(), text.size(), 0, kPlaceNone, path));

  // The size test keeps the subtraction from wrapping on a file of 0 or 1 bytes.
  const size_t end = text.size() >= 2 ? text.rfind("\nEND ", text.size() - 2) : std::string::npos;
  if (end == std::string::npos || text.back() != '\n' ||
      text.substr(end + 5, text.size() - end - 6) != sha256_hex(text.substr(0, end + 1))) {
    corrupt(dir, "bad checksum");
  }
  std::istringstream in(text.substr(0, end + 1));
  std::string line, word;
  if (!std::getline(in, line) || line != kMagic) corrupt(dir, "not a state file");
  if (!(in >> word >> l.run_) || word != "RUN") corrupt(dir, "no RUN line");
  if (!(in >> word >> l.next_bundle_) || word != "NEXT") corrupt(dir, "no NEXT line");
  std::string id, state, origin, owed;
  long run = 0;
  while (in >> id >> state >> origin >> run >> owed) {
    Entry e;
    const auto o = parse_address(origin);
    const auto links = owed == "-" ? std::vector<Address>() : parse_address_list(owed);
    // The letter must be checked before the cast below, as State's values are these letters.
    if (id.size() != 64 || state.size() != 1 || !valid_state(state[0]) || !o || !links) {
      corrupt(dir, "bad entry");
    }
    e.state = static_cast<State>(state[0]);
    e.origin = *o;
    e.run = run;
    e.owed = *links;
    l.entries_[id] = std::move(e);
  }
  // A run such as "x7" stops the loop before the end of the text; eof() tells that from having
  // read every entry.
  if (!in.eof()) corrupt(dir, "bad entry");
  return l;
}

// The map is ordered by id, so the same state gives the same bytes.
std::string Ledger::text() const {
  std::string out = std::string(kMagic) + "\n";
  out += "RUN " + std::to_string(run_) + "\nNEXT " + std::to_string(next_bundle_) + "\n";
  for (const auto& [id, e] : entries_) {
    out += id + " " + static_cast<char>(e.state) + " " + e.origin.text() + " " +
           std::to_string(e.run) + " " + owed_text(e.owed) + "\n";
  }
  return out + "END " + sha256_hex(out) + "\n";
}

void Ledger::save(const DataDir& dir) {
  write_whole_file(dir, kLedgerName, kLedgerName, text(), kPlaceNone);
}

// Pending, live and still owed entries are kept, so the ledger may stay over the bound. A
// forgotten review that arrives again is imported as new.
void Ledger::prune() {
  if (entries_.size() <= kMaxLedgerEntries) return;
  std::vector<std::pair<long, std::string>> forgettable;
  for (const auto& [id, e] : entries_) {
    if ((e.state == State::kDeleted || e.state == State::kGoneHere) && e.owed.empty()) {
      forgettable.emplace_back(e.run, id);
    }
  }
  // Pairs sort by run, then id, so the longest unchanged go first. With 65538 entries, two are
  // dropped if that many are forgettable.
  std::sort(forgettable.begin(), forgettable.end());
  for (const auto& [run, id] : forgettable) {
    if (entries_.size() <= kMaxLedgerEntries) break;
    entries_.erase(id);
  }
}

}  // namespace qlb::net
