/*
 * Turns the raw QLB.CFG values into a NetConfig and builds the lines of a flow file.
 * make_net_config does not stop at the first fault, so the caller can show several at once. The
 * form of the outbound path alone decides whether flow_line writes in Windows or POSIX style,
 * whatever system this runs on.
 */
#include "net/net_config.hpp"

#include <algorithm>
#include <cctype>

namespace qlb::net {

bool windows_path(const std::string& path) {
  // The separator is required: "C:\ftn" passes, but "C:ftn" is relative to the drive's current
  // folder and does not.
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.rfind("\\\\", 0) == 0;
}

std::string flow_line(const std::string& outbound, const std::string& name) {
  const bool windows = windows_path(outbound);
  const char sep = windows ? '\\' : '/';
  std::string dir = outbound;
  // An outbound that already ends in the separator gets no second one: "/out" and "/out/" both
  // give "^/out/NAME" and a line feed.
  if (!dir.empty() && dir.back() != sep) dir += sep;
  return "^" + dir + name + (windows ? "\r\n" : "\n");
}

namespace {

bool absolute(const std::string& path) { return path.rfind('/', 0) == 0 || windows_path(path); }

}  // namespace

std::vector<std::string> net_config_keys() {
  return {"net_address", "net_links", "net_outbound", "net_inbound"};
}

std::optional<NetConfig> make_net_config(
    const std::function<std::string(const std::string&)>& value, std::vector<std::string>& faults) {
  NetConfig c;
  const auto self = parse_address(value("net_address"));
  if (!self) faults.push_back("net_address must be this board's address, zone:net/node");
  const auto links = parse_address_list(value("net_links"));
  if (!links || links->empty()) {
    faults.push_back("net_links must list the addresses of the linked boards");
  }
  c.outbound = value("net_outbound");
  c.inbound = value("net_inbound");
  if (!absolute(c.outbound))
    faults.push_back("net_outbound must be the outbound folder's full path");
  if (!absolute(c.inbound)) faults.push_back("net_inbound must be the secure inbound's full path");
  if (self && links) {
    c.address = *self;
    for (const Address& a : *links) {
      if (a == *self) {
        faults.push_back("net_links names this board itself (" + a.text() + ")");
      } else if (a.zone != self->zone) {
        faults.push_back("net_links: " + a.text() + " is not in zone " +
                         std::to_string(self->zone) + " (one outbound folder serves one zone)");
      } else if (std::find(c.links.begin(), c.links.end(), a) == c.links.end()) {
        // An address listed twice is kept once, without a fault.
        c.links.push_back(a);
      }
    }
  }
  c.bulletin_file_name = value("bulletin");
  // Entries already in the vector on entry count too, so the caller must pass it empty.
  if (!faults.empty()) return std::nullopt;
  return c;
}

}  // namespace qlb::net
