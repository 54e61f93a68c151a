// The import step: bundles from the secure inbound into the library.
#include <algorithm>
#include <cctype>

#include "library/bulletin.hpp"
#include "library/file_error.hpp"
#include "library/layout.hpp"
#include "net/bundle.hpp"
#include "net/run_context.hpp"

namespace qlb::net {

namespace {

bool ends_with_nocase(const std::string& name, const std::string& suffix) {
  if (name.size() <= suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  });
}

// NAME.QNB, or NAME.QNB.N: binkd gives a received file whose name is taken
// in the inbound a suffix ".1", ".2" ...
bool is_bundle_name(const std::string& name) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t at = upper.rfind(kBundleSuffix);
  if (at == std::string::npos || at == 0) return false;
  const std::string rest = upper.substr(at + std::string(kBundleSuffix).size());
  return rest.empty() || (rest.size() > 1 && rest[0] == '.' &&
                          rest.find_first_not_of("0123456789", 1) == std::string::npos);
}

// The bundle's bytes; "" with `why` set when it cannot be a bundle.
std::string read_bundle(const DataDir& inbound, const std::string& name, std::string& why) {
  try {
    File file = inbound.open_file(name, Access::kRead, Links::kRefuse, kPlaceNone);
    const int64_t length = file.length(kPlaceNone, inbound.shown(name));
    if (length > kMaxBundleBytes) {
      why = "too large (" + std::to_string(length) + " bytes)";
      return "";
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    bytes.resize(file.read_at(bytes.data(), bytes.size(), 0, kPlaceNone, inbound.shown(name)));
    return bytes;
  } catch (const FileError& e) {
    why = e.reason.empty() ? e.what() : e.reason;
    return "";
  }
}

// A refused bundle is renamed NAME.bad beside the mail, for the sysop; past
// kMaxSetAside of them it is removed instead.
void set_aside(RunContext& cx, const DataDir& inbound, const std::string& name,
               const std::string& why) {
  ++cx.counts.refused;
  const auto names = inbound.list();
  const long kept = std::count_if(names.begin(), names.end(),
                                  [](const std::string& n) { return ends_with_nocase(n, ".bad"); });
  std::string where;
  try {
    if (kept < kMaxSetAside) {
      inbound.rename(name, name + ".bad", kPlaceNone, inbound.shown(name));
      where = "set aside as " + name + ".bad";
    } else {
      inbound.remove(name, kPlaceNone);
      where = "removed (" + std::to_string(kMaxSetAside) + " bundles are set aside already)";
    }
    inbound.sync(kPlaceNone);
  } catch (const FileError& e) {
    where = std::string("left in place: ") + e.what();
  }
  cx.run.log("refused bundle " + name + ": " + why + "; " + where);
}

void store_review(RunContext& cx, const Item& item) {
  const ReviewRecord review = review_from_bytes(item.record);
  const int target = cx.files.first_free_record();
  const int n = cx.files.store_new_review(review, target);
  cx.library[item.id].push_back(n);
  ++cx.counts.stored;
  try {
    update_bulletin_on_save(BulletinPlace{cx.run.dir, cx.run.config.bulletin_file_name}, n,
                            review[kTitle], cx.run.today, nullptr);
  } catch (const FileError& e) {
    // As for the door: the review is stored; the bulletin stays as it got.
    cx.run.log(std::string("bulletin not updated: ") + e.what());
  }
}

// Removes every record holding the review, as the door's delete does: the
// bulletin entry first (a failure there leaves the review, and the run ends
// with the bundle still in the inbound), then the blank records.
void remove_review(RunContext& cx, const std::string& id) {
  const auto it = cx.library.find(id);
  if (it == cx.library.end()) return;
  for (int n : it->second) {
    const ReviewRecord shown = cx.files.load_review(n);
    if (review_id(review_bytes(shown)) != id) continue;  // changed since the scan
    update_bulletin_on_delete(BulletinPlace{cx.run.dir, cx.run.config.bulletin_file_name}, n,
                              cx.run.today);
    if (cx.files.blank_review(n, shown)) ++cx.counts.deleted;
  }
  cx.library.erase(it);
}

void apply_delete(RunContext& cx, const Bundle& b, const Item& item) {
  Entry* e = cx.ledger.find(item.id);
  if (e && (e->origin != item.origin || e->state == State::kDeleted)) {
    // A repeat, or a delete from a board the review was not written on.
    ++cx.counts.known;
    return;
  }
  if (!e && item.origin == cx.run.config.address) {
    ++cx.counts.known;  // this board's own reviews are deleted only here
    return;
  }
  if (e && e->state == State::kLive && item.origin == cx.run.config.address) {
    ++cx.counts.known;
    return;
  }
  remove_review(cx, item.id);
  cx.ledger.entries()[item.id] =
      Entry{State::kDeleted, item.origin, cx.ledger.run(), links_but(cx.run.config, b.from)};
}

void apply(RunContext& cx, const Bundle& b) {
  // The reviews not seen before are noted as pending before any is stored.
  std::vector<const Item*> to_store;
  bool noted = false;
  for (const Item& item : b.items) {
    if (item.kind != Item::kReview) continue;
    Entry* e = cx.ledger.find(item.id);
    if (!e) {
      cx.ledger.entries()[item.id] =
          Entry{State::kPending, item.origin, cx.ledger.run(), links_but(cx.run.config, b.from)};
      noted = true;
      to_store.push_back(&item);
    } else if (e->state == State::kPending) {
      to_store.push_back(&item);  // an import cut short: stored or not, it is checked below
    } else {
      ++cx.counts.known;
    }
  }
  if (noted) cx.ledger.save(cx.run.dir);
  for (const Item* item : to_store) {
    Entry* e = cx.ledger.find(item->id);
    if (e->state != State::kPending) continue;  // twice in one bundle
    if (cx.library.count(item->id)) {
      ++cx.counts.known;
    } else {
      store_review(cx, *item);
    }
    e->state = State::kLive;
  }
  for (const Item& item : b.items) {
    if (item.kind == Item::kDelete) apply_delete(cx, b, item);
  }
  cx.ledger.save(cx.run.dir);
}

// Pending entries left by a run cut short whose bundle is gone: live when
// the review reached the library, forgotten when it did not.
void settle_pending(RunContext& cx) {
  auto& entries = cx.ledger.entries();
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second.state != State::kPending) {
      ++it;
    } else if (cx.library.count(it->first)) {
      it->second.state = State::kLive;
      ++it;
    } else {
      it = entries.erase(it);
    }
  }
}

}  // namespace

void import_inbound(RunContext& cx, const DataDir& inbound) {
  std::vector<std::string> names;
  for (const std::string& name : inbound.list()) {
    if (is_bundle_name(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.size() > static_cast<size_t>(kMaxBundlesPerRun)) {
    cx.run.log(std::to_string(names.size()) + " bundles in the inbound; " +
               std::to_string(kMaxBundlesPerRun) + " taken this run");
    names.resize(kMaxBundlesPerRun);
  }
  const NetConfig& config = cx.run.config;
  for (const std::string& name : names) {
    std::string why;
    const std::string bytes = read_bundle(inbound, name, why);
    std::optional<Bundle> b;
    if (why.empty()) b = decode_bundle(bytes, why);
    if (b && std::find(config.links.begin(), config.links.end(), b->from) == config.links.end()) {
      why = "from " + b->from.text() + ", which is not a link";
    } else if (b && b->to != config.address) {
      why = "meant for " + b->to.text();
    }
    if (!why.empty()) {
      set_aside(cx, inbound, name, why);
      continue;
    }
    const NetCounts before = cx.counts;
    apply(cx, *b);
    inbound.remove(name, kPlaceNone);
    inbound.sync(kPlaceNone);
    ++cx.counts.bundles_in;
    cx.run.log("imported " + name + " from " + b->from.text() + ": " +
               std::to_string(cx.counts.stored - before.stored) + " stored, " +
               std::to_string(cx.counts.deleted - before.deleted) + " deleted, " +
               std::to_string(cx.counts.known - before.known) + " already known");
  }
  settle_pending(cx);
}

}  // namespace qlb::net
