// The steps after the import: what changed in the library since the last
// run, and the bundles each link is owed.
#include <algorithm>
#include <cstdio>

#include "library/file_error.hpp"
#include "library/layout.hpp"
#include "net/bundle.hpp"
#include "net/run_context.hpp"
#include "net/whole_file.hpp"

namespace qlb::net {

namespace {

// "QLB-21-1-100-00000042.QNB": the writer's address in the name, since
// mailers keep received names and two boards' bundles meet in one inbound.
std::string bundle_name(const Address& self, long number) {
  char seq[16];
  std::snprintf(seq, sizeof seq, "%08ld", number % 100000000);
  return "QLB-" + std::to_string(self.zone) + "-" + std::to_string(self.net) + "-" +
         std::to_string(self.node) + "-" + seq + kBundleSuffix;
}

bool is_our_bundle(const std::string& name, const Address& self) {
  const std::string prefix = bundle_name(self, 0).substr(0, bundle_name(self, 0).size() - 12);
  return name.rfind(prefix, 0) == 0;
}

// Writes the bundle complete under a work name, then gives it its name, so
// a mailer never sends half of one.
void write_bundle(const DataDir& outbound, const std::string& name, const std::string& bytes) {
  write_whole_file(outbound, kWorkPrefix, name, bytes, kPlaceNone);
}

std::vector<Bundle> bundles_for(RunContext& cx, const Address& link) {
  std::vector<Bundle> out;
  for (auto& [id, e] : cx.ledger.entries()) {
    if (std::find(e.owed.begin(), e.owed.end(), link) == e.owed.end()) continue;
    Item item;
    item.origin = e.origin;
    item.id = id;
    if (e.state == State::kDeleted) {
      item.kind = Item::kDelete;
    } else if (e.state == State::kLive) {
      const auto it = cx.library.find(id);
      if (it == cx.library.end()) continue;
      item.record = review_bytes(cx.files.load_review(it->second.front()));
      if (review_id(item.record) != id) continue;  // changed since the scan: next run
    } else {
      continue;
    }
    if (out.empty() || out.back().items.size() >= static_cast<size_t>(kItemsPerBundle)) {
      out.push_back(Bundle{cx.run.config.address, link, {}});
    }
    out.back().items.push_back(std::move(item));
  }
  return out;
}

void clear_owed(RunContext& cx, const Address& link, const std::vector<Bundle>& sent) {
  for (const Bundle& b : sent) {
    for (const Item& item : b.items) {
      Entry* e = cx.ledger.find(item.id);
      if (!e) continue;
      e->owed.erase(std::remove(e->owed.begin(), e->owed.end(), link), e->owed.end());
      if (item.kind == Item::kDelete)
        ++cx.counts.deletes_out;
      else
        ++cx.counts.reviews_out;
    }
  }
}

// One link: the busy flag taken (the mailer's own, so it does not read the
// flow file meanwhile), the bundles written, their lines appended to the
// flow file, the flag removed.
void send_to(RunContext& cx, const DataDir& outbound, const Address& link) {
  std::vector<Bundle> bundles = bundles_for(cx, link);
  if (bundles.empty()) return;
  const std::string busy = busy_file_name(link);
  try {
    File flag = outbound.open_file(busy, Access::kCreateNew, Links::kRefuse, kPlaceNone);
  } catch (const FileError&) {
    cx.run.log("the mailer is busy with " + link.text() + " (" + busy +
               "); its bundles wait for the next run");
    return;
  }
  try {
    std::string lines, names;
    for (const Bundle& b : bundles) {
      const std::string name = bundle_name(cx.run.config.address, cx.ledger.take_bundle_number());
      write_bundle(outbound, name, encode_bundle(b));
      lines += flow_line(cx.run.config.outbound, name);
      names += " " + name;
    }
    const std::string flo = flow_file_name(link);
    File flow = outbound.open_file(flo, Access::kAppend, Links::kRefuse, kPlaceNone);
    std::string error;
    if (!flow.append(lines, error)) throw NetError(outbound.shown(flo) + ": " + error);
    flow.sync(kPlaceNone, outbound.shown(flo));
    flow.close_checked(kPlaceNone, outbound.shown(flo));
    outbound.sync(kPlaceNone);
  } catch (...) {
    outbound.remove_quietly(busy);
    throw;
  }
  outbound.remove_quietly(busy);
  const NetCounts before = cx.counts;
  clear_owed(cx, link, bundles);
  cx.counts.bundles_out += static_cast<int>(bundles.size());
  cx.run.log("sent " + link.text() + " " +
             std::to_string(cx.counts.reviews_out - before.reviews_out) + " reviews, " +
             std::to_string(cx.counts.deletes_out - before.deletes_out) + " deletes in " +
             std::to_string(bundles.size()) + " bundle(s)");
}

}  // namespace

void note_local_changes(RunContext& cx) {
  const NetConfig& config = cx.run.config;
  // A board taken out of net_links is owed nothing any more.
  for (auto& [id, e] : cx.ledger.entries()) {
    e.owed.erase(std::remove_if(e.owed.begin(), e.owed.end(),
                                [&](const Address& a) {
                                  return std::find(config.links.begin(), config.links.end(), a) ==
                                         config.links.end();
                                }),
                 e.owed.end());
  }
  for (const auto& [id, records] : cx.library) {
    if (cx.ledger.find(id)) continue;
    cx.ledger.entries()[id] = Entry{State::kLive, config.address, cx.ledger.run(), config.links};
    ++cx.counts.new_here;
  }
  for (auto& [id, e] : cx.ledger.entries()) {
    if (e.state != State::kLive || cx.library.count(id)) continue;
    ++cx.counts.deleted_here;
    e.run = cx.ledger.run();
    if (e.origin == config.address) {
      e.state = State::kDeleted;  // the writer's delete: every board follows
      e.owed = config.links;
    } else {
      e.state = State::kGoneHere;
      e.owed.clear();
    }
  }
}

void export_outbound(RunContext& cx, const DataDir& outbound) {
  const auto names = outbound.list();
  const long queued = std::count_if(names.begin(), names.end(), [&](const std::string& n) {
    return is_our_bundle(n, cx.run.config.address);
  });
  if (queued >= kMaxQueuedBundles) {
    cx.run.log(std::to_string(queued) + " bundles still wait in the outbound (is the mailer " +
               "polling?); nothing more is sent until they go");
    return;
  }
  for (const Address& link : cx.run.config.links) send_to(cx, outbound, link);
}

}  // namespace qlb::net
