// A bundle from another board is outside input: whatever the bytes,
// decode_bundle refuses them with a reason or gives a bundle whose every
// review the door could have stored, and which encodes back to the very
// same bytes (so nothing of the file was skipped or guessed).
#include "net/bundle.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "net/sha256.hpp"

namespace {

void check(const std::string& bytes) {
  std::string why;
  const auto bundle = qlb::net::decode_bundle(bytes, why);
  if (!bundle) {
    FUZZ_CHECK(!why.empty(), "a refusal without a reason");
    return;
  }
  FUZZ_CHECK(qlb::net::encode_bundle(*bundle) == bytes, "decoded bundle does not encode back");
  for (const auto& item : bundle->items) {
    if (item.kind != qlb::net::Item::kReview) continue;
    FUZZ_CHECK(qlb::net::review_fault(item.record).empty(), "a stored-unsafe review passed");
    FUZZ_CHECK(item.id == qlb::net::review_id(item.record), "an id not of its record");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  // The same bytes with a right checksum line added, so the fuzzer reaches
  // the parser behind it (it cannot forge a SHA-256 itself).
  check(bytes + "END " + qlb::net::sha256_hex(bytes) + "\n");
  return 0;
}
