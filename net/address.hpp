// FidoNet-technology addresses, "zone:net/node" (an "@domain" suffix is
// accepted and dropped), and the BinkleyTerm-style outbound names built from
// them. Points are not supported: a board is a node.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qlb::net {

struct Address {
  int zone = 0, net = 0, node = 0;
  std::string text() const;  // "21:1/100"
  bool operator==(const Address& o) const {
    return zone == o.zone && net == o.net && node == o.node;
  }
  bool operator!=(const Address& o) const { return !(*this == o); }
  bool operator<(const Address& o) const;
};

// None unless `text` is zone:net/node[@domain] with zone 1..32767 and net
// and node 0..32767 (blanks around it are allowed).
std::optional<Address> parse_address(const std::string& text);
// A list separated by blanks or commas; none when any item is not an address.
std::optional<std::vector<Address>> parse_address_list(const std::string& text);

// The link's flow file and busy flag in the outbound of its zone:
// net and node as 4 lower-case hex digits each, "00010064.flo".
std::string flow_file_name(const Address& a);
std::string busy_file_name(const Address& a);

}  // namespace qlb::net
