// QLB-NET's settings, from QLB.CFG:
//   net_address  = 21:1/100               this board
//   net_links    = 21:1/1, 21:1/5         the boards it exchanges bundles with
//   net_outbound = /var/spool/ftn/out     the mailer's outbound for the zone
//   net_inbound  = /var/spool/ftn/in      the mailer's secure inbound
// (and `bulletin`, the door's page, rewritten when a review arrives or goes).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/address.hpp"

namespace qlb::net {

struct NetConfig {
  Address address;
  std::vector<Address> links;
  std::string outbound;  // as the mailer names it: flow lines carry this path
  std::string inbound;
  std::string bulletin_file_name;
};

// The settings from QLB.CFG's values (`value(key)` gives "" when a key is
// absent); none, with every fault in `faults`, when they do not make a
// working set-up. The links must be in this board's zone (one outbound),
// never the board itself; the folders must be absolute paths.
std::optional<NetConfig> make_net_config(
    const std::function<std::string(const std::string&)>& value, std::vector<std::string>& faults);

// The keys above, for QLB.CFG's list of known keys.
std::vector<std::string> net_config_keys();

// True for a path as a Windows mailer writes it ("C:\ftn\out", "\\srv\out"):
// flow lines then use "\" and CR LF.
bool windows_path(const std::string& path);

// The flow file's line for a bundle in the outbound: "^" (the mailer deletes
// the file once sent) and its full path as the mailer names the outbound.
std::string flow_line(const std::string& outbound, const std::string& name);

}  // namespace qlb::net
