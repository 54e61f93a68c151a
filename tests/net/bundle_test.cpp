// The bundle format and the checks that keep a bundle from outside from
// reaching the library: every fault refuses the whole bundle.
#include "net/bundle.hpp"

#include <gtest/gtest.h>

#include "library/layout.hpp"
#include "net/address.hpp"
#include "net/sha256.hpp"

namespace qlb::net {
namespace {

// Returns the record as bytes, with defaults that make two plain calls give the same bytes.
// RefusedWhole relies on this: it finds the record inside the encoded sample by searching for a
// second call's result.
std::string record(const std::string& title = "The Hobbit", const std::string& date = "05-01-2026",
                   const std::string& subject = "7", const std::string& type = "2") {
  ReviewRecord r;
  r[kCopyrightDate] = "1937";
  r[kTitle] = title;
  r[kSubject] = subject;
  r[kBookType] = type;
  r[kAuthors] = "J. R. R. Tolkien";
  r[kPublisher] = "Allen & Unwin";
  r[kReviewer] = "Bob Writer";
  r[kEntryDate] = date;
  // The bytes above 0x7f are deliberate: the round trip must keep them and the check on control
  // characters must let them through. The blank after each escape ends it.
  r[kFirstTextLine] = "A fine book, with \x82 and \xe9 in CP437.";
  return review_bytes(r);
}

// The review's origin, 1:1/3, is neither the sender nor the receiver, so a decoder that mixed up
// the addresses would fail RoundTrip. RefusedWhole edits this sample by searching for its text,
// such as "REVIEW 1:1/3", "DELETE a" and "ITEMS 2", so a change here must be matched there.
Bundle sample() {
  Bundle b{Address{1, 1, 1}, Address{1, 1, 2}, {}};
  Item review;
  review.origin = Address{1, 1, 3};
  review.record = record();
  // The id is computed from the record's bytes, so the record has to be filled in first.
  review.id = review_id(review.record);
  Item del;
  del.kind = Item::kDelete;
  del.origin = Address{1, 1, 1};
  del.id = std::string(64, 'a');
  b.items = {review, del};
  return b;
}

// A bundle's text with a fresh END line, so only the fault under test is wrong.
std::string resealed(const std::string& text) {
  // The search runs from the end because a record could itself hold "END ". The digest covers what
  // stands before the END line, not the line itself.
  const std::string body = text.substr(0, text.rfind("END "));
  return body + "END " + sha256_hex(body) + "\n";
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first padding block.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks of 64, so the padding gets a block of its own after
  // many full ones.
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Address, ParsesNodesAndBuildsOutboundNames) {
  static const struct {
    const char* text;
    bool ok;
    const char* shown;
  } cases[] = {
      {"21:1/100", true, "21:1/100"},
      {" 1:1/2@fidonet ", true, "1:1/2"},
      {"2:5020/1042", true, "2:5020/1042"},
      {"0:1/1", false, ""},
      {"1:1", false, ""},
      {"1/1:1", false, ""},
      {"1:1/2.3", false, ""},  // a point
      {"1:1/99999", false, ""},
      {"1:x/2", false, ""},
      {"", false, ""},
      {"1:1/2@", false, ""},
  };
  for (const auto& c : cases) {
    const auto a = parse_address(c.text);
    // Stops the test on a mismatch; the text is compared only for addresses that should parse, and
    // comes back without blanks or domain.
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    if (a) {
      EXPECT_EQ(a->text(), c.shown) << c.text;
    }
  }
  // The name is net and node as four hex digits each, without the zone: 5020 is 139c and 1042 is
  // 0412, hence 139c0412. Zone 21 likewise leaves no trace in 00010064, where 100 is 64 in hex.
  EXPECT_EQ(flow_file_name(*parse_address("1:1/2")), "00010002.flo");
  EXPECT_EQ(flow_file_name(*parse_address("2:5020/1042")), "139c0412.flo");
  EXPECT_EQ(busy_file_name(*parse_address("21:1/100")), "00010064.bsy");
  const auto list = parse_address_list("1:1/1, 1:1/2 1:1/3");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 3u);
  // One bad entry refuses the list; the good one before it is not returned alone.
  EXPECT_FALSE(parse_address_list("1:1/1, bogus"));
}

TEST(Bundle, RoundTrip) {
  const Bundle b = sample();
  std::string why;
  const auto back = decode_bundle(encode_bundle(b), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->from, b.from);
  EXPECT_EQ(back->to, b.to);
  ASSERT_EQ(back->items.size(), 2u);
  EXPECT_EQ(back->items[0].record, b.items[0].record);
  // The id is compared with one computed afresh from the record, which ties the decoded id to the
  // content.
  EXPECT_EQ(back->items[0].id, review_id(b.items[0].record));
  EXPECT_EQ(back->items[0].origin, Address({1, 1, 3}));
  EXPECT_EQ(back->items[1].kind, Item::kDelete);
  EXPECT_EQ(back->items[1].id, std::string(64, 'a'));
}

// The expected reason is checked as well as the refusal, since a case refused for some other fault
// would prove nothing about the check it is meant for.
TEST(Bundle, RefusedWhole) {
  const std::string good = encode_bundle(sample());
  const std::string rec = record();
  // Swaps in a record that may differ in length, then reseals, so the checksum passes and the
  // record's size is what gets refused.
  auto with_record = [&](const std::string& other) {
    std::string t = good;
    t.replace(t.find(rec), rec.size(), other);
    return resealed(t);
  };
  // Overwrites as many bytes as the value has, from the start of field k, so the record keeps its
  // length. The rest of the field stays: blanking the title takes 60 blanks, and subject "0 " has
  // a blank to cover the second position.
  auto poke = [&](const std::string& text, int k, const std::string& value) {
    std::string r = rec;
    r.replace(entry_offset(k), value.size(), value);
    std::string t = text;
    t.replace(t.find(rec), rec.size(), r);
    return resealed(t);
  };
  // Patches a bare record without putting it in a bundle, so calls can be nested to change several
  // fields before one resealing.
  auto poke_record = [&](std::string r, int k, const std::string& value) {
    return r.replace(entry_offset(k), value.size(), value);
  };
  static const std::string kVersion2 = "QLB-NET BUNDLE 2";
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"one byte changed",
       [&] {
         // Not resealed, unlike the later edits: here the stale digest is the fault.
         std::string t = good;
         t[200] ^= 1;
         return t;
       }(),
       "checksum"},
      {"cut short", good.substr(0, good.size() / 2), "checksum"},
      {"empty", "", "checksum"},
      {"bytes after END", good + "x", "checksum"},
      {"too large", std::string(kMaxBundleBytes + 1, 'x'), "too large"},
      {"another version", resealed(kVersion2 + good.substr(good.find('\n'))), "version"},
      {"more items than counted", resealed([&] {
         std::string t = good;
         t.replace(t.find("ITEMS 2"), 7, "ITEMS 1");
         return t;
       }()),
       "more than its items"},
      {"fewer items than counted", resealed([&] {
         // The header promises three items and the sample holds two, so the decoder runs out of
         // text while looking for the third.
         std::string t = good;
         t.replace(t.find("ITEMS 2"), 7, "ITEMS 3");
         return t;
       }()),
       "cut short"},
      {"a record one byte short", with_record(rec.substr(1)), "bytes"},
      {"a record one byte long", with_record(rec + " "), "bytes"},
      {"a control character", poke(good, kFirstTextLine, "\x1b[2J"), "control"},
      {"a line feed in a text line", poke(good, kFirstTextLine, "\n"), "control"},
      {"a double quote", poke(good, kAuthors, "\"Tolkien\""), "double quote"},
      {"DEL", poke(good, kPublisher, "\x7f"), "control"},
      {"a blank title", poke(good, kTitle, std::string(60, ' ')), "blank title"},
      {"a blank reviewer", poke(good, kReviewer, std::string(29, ' ')), "blank reviewer"},
      {"subject 0", poke(good, kSubject, "0 "), "subject"},
      {"subject in letters", poke(good, kSubject, "ab"), "subject"},
      {"type 4", poke(good, kBookType, "4"), "type of book"},
      {"February 30th", poke(good, kEntryDate, "02-30-2026"), "date"},
      {"month 13", poke(good, kEntryDate, "13-01-2026"), "date"},
      {"a date without hyphens", poke(good, kEntryDate, "05012026  "), "date"},
      {"a bad origin", resealed([&] {
         std::string t = good;
         t.replace(t.find("REVIEW 1:1/3"), 12, "REVIEW 1:1");
         return t;
       }()),
       "origin"},
      {"a bad delete id", resealed([&] {
         // Only the first of the 64 characters changes, so the id keeps its length and fails on
         // its content.
         std::string t = good;
         t.replace(t.find("DELETE a"), 8, "DELETE X");
         return t;
       }()),
       "delete"},
      // One spelling only: what was checked is what was read.
      {"an address with a blank", resealed([&] {
         // parse_address accepts blanks around an address, as the Address test shows, so the
         // decoder has to be stricter than the parser it could lean on.
         std::string t = good;
         t.replace(t.find("FROM 1"), 6, "FROM  1");
         return t;
       }()),
       "FROM"},
      {"ITEMS with a leading zero", resealed([&] {
         std::string t = good;
         t.replace(t.find("ITEMS 2"), 7, "ITEMS 02");
         return t;
       }()),
       "ITEMS"},
      {"no FROM", resealed([&] {
         std::string t = good;
         t.replace(t.find("FROM"), 4, "FRUM");
         return t;
       }()),
       "FROM"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(decode_bundle(c.bytes, why)) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
  // The same record with a subject typed as "07", Feb 29th and CP437 text is a
  // review the door stores.
  std::string why;
  // Guards against checks that are too strict: 2028 is a leap year, so 02-29 exists, and "07" is a
  // valid subject although "0 " is not.
  EXPECT_TRUE(decode_bundle(
      with_record(poke_record(poke_record(rec, kSubject, "07"), kEntryDate, "02-29-2028")), why))
      << why;
}

}  // namespace
}  // namespace qlb::net
