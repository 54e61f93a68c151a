// SHA-256 (FIPS 180-4): the digest that names a review everywhere, and the
// checksum of a bundle and of QLB-NET's state file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlb::net {

using Digest = std::array<uint8_t, 32>;

Digest sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
std::string to_hex(const Digest& d);

}  // namespace qlb::net
