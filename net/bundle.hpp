// A bundle: what one board sends one link in one file. Its format is ours,
// versioned, and checked whole before anything of it is used, since it is
// outside input (another board, the mailer, whoever can reach the inbound).
//
//   QLB-NET BUNDLE 1 LF
//   FROM <address> LF             the board that wrote the bundle (a link)
//   TO <address> LF               the board it is meant for
//   ITEMS <n> LF
//   n items, each one of:
//     REVIEW <origin> LF <1234 bytes: the REVIEW.QLD record> LF
//     DELETE <review id> <origin> LF
//   END <checksum> LF
//
// <origin> is the address of the board the review was written on; <review
// id> is 64 lower-case hex digits, the SHA-256 of the review's 1234 stored
// bytes (a review's identity on every board). <checksum> is the SHA-256 of
// every byte before the END line. Nothing may follow the END line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/address.hpp"

namespace qlb::net {

constexpr char kBundleMagic[] = "QLB-NET BUNDLE 1";
// Bundles end in this, in any case; the inbound may hold other mail.
constexpr char kBundleSuffix[] = ".QNB";
// A file larger than this is refused unread; a bundle written here holds at
// most kMaxItems items, which stays below it.
constexpr long long kMaxBundleBytes = 4 * 1024 * 1024;
constexpr int kMaxItems = 3000;

struct Item {
  enum Kind { kReview, kDelete } kind = kReview;
  Address origin;
  std::string id;      // 64 hex digits; for a review, the digest of `record`
  std::string record;  // kReview: the 1234 stored bytes
};

struct Bundle {
  Address from, to;
  std::vector<Item> items;
};

std::string encode_bundle(const Bundle& b);

// The bundle in `bytes`, or none with the reason in `why` (the first fault
// found). Every review is checked field by field (see review_fault).
std::optional<Bundle> decode_bundle(const std::string& bytes, std::string& why);

// Why the door would never have stored these 1234 bytes, "" when it might:
// a control character, DEL or double quote in any field; a blank title or
// reviewer; a subject that is not 1..99 in digits; a type of book not 1, 2
// or 3; an entry date that is not a real MM-DD-YYYY date.
std::string review_fault(const std::string& record);

// The review's identity: SHA-256 of its stored bytes, in hex.
std::string review_id(const std::string& record);

}  // namespace qlb::net
