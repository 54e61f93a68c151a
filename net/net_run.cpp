#include "net/net_run.hpp"

#include "library/file_error.hpp"
#include "library/layout.hpp"
#include "net/bundle.hpp"
#include "net/run_context.hpp"
#include "platform/clock.hpp"

namespace qlb::net {

namespace {

constexpr char kRunLockName[] = "QLB-NET.LCK";

// A mail folder is opened as the data directory is: as its owner when
// QLB-NET became that user; still as root (a data directory only root may
// change), by the walk from "/" that refuses a path others could redirect.
DataDir open_folder(const std::string& path, const char* key) {
  DataDir d = DataDir::open(path);
  if (!d.is_open()) throw NetError(std::string(key) + " " + path + ": " + d.open_error());
  return d;
}

// The library as the door opens it; while QLB-SORT holds it, tried again
// every second up to `wait` seconds.
void open_library(ReviewFiles& files, const NetRun& run) {
  const double deadline = monotonic_seconds() + run.wait_seconds;
  for (bool told = false;; told = true) {
    try {
      files.open_review_files(run.dir);
      return;
    } catch (const FileError& e) {
      if (e.number != kErrPermission || e.place != kPlaceSessionLock ||
          monotonic_seconds() >= deadline) {
        throw;
      }
      if (!told) {
        run.log("the library is in use by QLB-SORT; waiting up to " +
                std::to_string(run.wait_seconds) + " seconds");
      }
    }
    sleep_ms(1000);
  }
}

// Work files a killed run left (a state file or bundle not yet renamed into
// place): only this program makes them, and it holds the run lock.
void remove_leftovers(const DataDir& d, const std::string& prefix) {
  for (const std::string& name : d.list()) {
    if (name.rfind(prefix, 0) == 0) d.remove_quietly(name);
  }
}

}  // namespace

LibraryMap scan_library(ReviewFiles& files) {
  LibraryMap map;
  const int count = files.refresh_record_count();
  for (int n = 1; n <= count; ++n) {
    const std::string bytes = review_bytes(files.load_review(n));
    if (is_blank(std::string_view(bytes).substr(entry_offset(kTitle), kEntryWidth[kTitle])))
      continue;
    map[review_id(bytes)].push_back(n);
  }
  return map;
}

std::vector<Address> links_but(const NetConfig& config, const Address& from) {
  std::vector<Address> out;
  for (const Address& a : config.links) {
    if (a != from) out.push_back(a);
  }
  return out;
}

NetCounts run_net(const NetRun& run) {
  const DataDir inbound = open_folder(run.config.inbound, "net_inbound");
  const DataDir outbound = open_folder(run.config.outbound, "net_outbound");
  // One QLB-NET at a time (cron may start one while the last still runs).
  File run_lock = run.dir.open_file(kRunLockName, Access::kReadWrite, Links::kRefuse, kPlaceNone);
  if (!run_lock.try_lock_whole(kPlaceNone, run.dir.shown(kRunLockName))) {
    throw NetError("another QLB-NET is running on this library");
  }
  remove_leftovers(run.dir, std::string(kLedgerName) + ".");
  remove_leftovers(outbound, kWorkPrefix + std::string("."));
  ReviewFiles files;
  open_library(files, run);
  Ledger ledger = Ledger::load(run.dir);
  ledger.begin_run();
  RunContext cx{run, files, ledger, scan_library(files), {}};
  import_inbound(cx, inbound);
  cx.library = scan_library(files);
  note_local_changes(cx);
  export_outbound(cx, outbound);
  ledger.prune();
  ledger.save(run.dir);
  files.close_review_files();
  return cx.counts;
}

}  // namespace qlb::net
