// What the steps of one run share (internal to net/).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "library/review_files.hpp"
#include "net/ledger.hpp"
#include "net/net_run.hpp"

namespace qlb::net {

// A bundle being written in the outbound, before it gets its name.
constexpr char kWorkPrefix[] = "QLB-NET-WORK";

// Review id -> the record numbers holding that review (usually one).
using LibraryMap = std::map<std::string, std::vector<int>>;

struct RunContext {
  const NetRun& run;
  ReviewFiles& files;
  Ledger& ledger;
  LibraryMap library;
  NetCounts counts;
};

// Every review in the library by identity (blank records left out).
LibraryMap scan_library(ReviewFiles& files);
// The links but `from`.
std::vector<Address> links_but(const NetConfig& config, const Address& from);

// The steps, in order.
void import_inbound(RunContext& cx, const DataDir& inbound);
void note_local_changes(RunContext& cx);
void export_outbound(RunContext& cx, const DataDir& outbound);

}  // namespace qlb::net
