/*
 * Turns zone:net/node text into Address values and back, and derives file names from them. A list
 * is split into items, each parsed by parse_address, which cuts at the separators and has
 * small_number check every part; malformed input comes back as nullopt.
 */
#include "net/address.hpp"

#include <cstdio>
#include <tuple>

namespace qlb::net {

namespace {

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Digits only, 1 to 5 of them, value <= 32767.
std::optional<int> small_number(const std::string& s) {
  // The length limit keeps v at 99999 or less, so the sum below cannot overflow.
  if (s.empty() || s.size() > 5) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > 32767) return std::nullopt;
  return v;
}

std::string hex4(int v) {
  char buf[5];
  // The mask limits the output to four digits, which with the terminator fill buf.
  std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(v) & 0xffffu);
  return buf;
}

}  // namespace

std::string Address::text() const {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

bool Address::operator<(const Address& o) const {
  return std::tie(zone, net, node) < std::tie(o.zone, o.net, o.node);
}

std::optional<Address> parse_address(const std::string& text) {
  std::string s = trimmed(text);
  const size_t at = s.find('@');
  if (at != std::string::npos) {
    const std::string domain = s.substr(at + 1);
    // The domain is checked, then dropped: "2:5020/1042@" fails.
    if (domain.empty() || domain.find_first_of(" \t:/@") != std::string::npos) return std::nullopt;
    s.resize(at);
  }
  const size_t colon = s.find(':'), slash = s.find('/');
  if (colon == std::string::npos || slash == std::string::npos || slash < colon) {
    return std::nullopt;
  }
  const auto zone = small_number(s.substr(0, colon));
  const auto net = small_number(s.substr(colon + 1, slash - colon - 1));
  const auto node = small_number(s.substr(slash + 1));
  // Net and node may be 0, zone may not.
  if (!zone || !net || !node || *zone == 0) return std::nullopt;
  return Address{*zone, *net, *node};
}

std::optional<std::vector<Address>> parse_address_list(const std::string& text) {
  std::vector<Address> out;
  std::string item;
  for (size_t i = 0; i <= text.size(); ++i) {
    // A blank supplied past the end flushes the last item.
    const char c = i < text.size() ? text[i] : ' ';
    if (c == ' ' || c == ',' || c == '\t') {
      if (!item.empty()) {
        const auto a = parse_address(item);
        // One bad item rejects the whole list, while empty text gives an empty list.
        if (!a) return std::nullopt;
        out.push_back(*a);
        item.clear();
      }
    } else {
      item += c;
    }
  }
  return out;
}

// The zone is left out: 2:5020/1042 gives 139c0412.flo, as would 1:5020/1042.
std::string flow_file_name(const Address& a) { return hex4(a.net) + hex4(a.node) + ".flo"; }
std::string busy_file_name(const Address& a) { return hex4(a.net) + hex4(a.node) + ".bsy"; }

}  // namespace qlb::net
