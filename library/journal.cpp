/*
 * Packs a list of file writes into one checksummed byte string, keeps it at the start of the
 * journal file, and carries the writes out on the data files. Encoding and decoding mirror each
 * other, and decoding hands back either the complete list or nothing, so a caller has no
 * half-checked entry to apply. A writer's calls must run in the order write, apply, clear, because
 * the stored entry is what makes an interrupted apply repeatable. Failures travel as exceptions,
 * which skip the steps that follow.
 */
#include "library/journal.hpp"

#include <array>
#include <cstring>
#include <map>

#include "library/file_error.hpp"
#include "library/layout.hpp"

namespace qlb {

namespace {

constexpr char kMagic[] = "QLB-JNL1";
// Leaves out the terminating NUL that kMagic also holds.
constexpr size_t kMagicLen = 8;
constexpr size_t kWriteHeaderLen = 1 + 8 + 4;
// No write of the library reaches past this (32767 reviews are 40 MB): an
// entry that does is not one the programs wrote.
constexpr uint64_t kMaxJournalReach = uint64_t{64} << 20;

// Entry i is the remainder of byte i after eight shifts, low bit first, so crc32c() needs one
// lookup per byte.
const std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    t[i] = c;
  }
  return t;
}();

// Shifting makes the result independent of the host's byte order: 0x0102 in 4 bytes gives 02 01 00
// 00. Bits above the given width are dropped.
void put_le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller must have checked that the bytes are there. The cast keeps a byte of 128 or more from
// being sign-extended over the higher bits.
uint64_t get_le(std::string_view in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

bool known_file(char code) { return journal_file_name(code) != nullptr; }

// The place of an in-place write to the file of `code`.
int write_place(char code) {
  switch (code) {
    case 'R':
      return kPlaceWriteReview;
    case 'I':
      return kPlaceWriteIndex;
    case 'T':
      return kPlaceWriteTitle;
    default:
      return kPlaceWriteLatest;
  }
}

}  // namespace

// Inverting on entry and on exit cancels out between chained calls, so crc32c(b, crc32c(a)) equals
// the checksum of a followed by b.
uint32_t crc32c(std::string_view bytes, uint32_t crc) {
  crc = ~crc;
  for (char c : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

const char* journal_file_name(char code) {
  switch (code) {
    case 'R':
      return kReviewName;
    case 'I':
      return kIndexName;
    case 'T':
      return kTitleName;
    case 'L':
      return kLatestName;
    default:
      return nullptr;
  }
}

// One 11-byte write gives a body of 13 + 11 = 24 bytes and 40 in all. The body must stay within
// kMaxJournalBody, or decode_journal() refuses it.
std::string encode_journal(const JournalEntry& entry) {
  std::string body;
  for (const JournalWrite& w : entry) {
    body += w.file;
    put_le(body, static_cast<uint64_t>(w.offset), 8);
    put_le(body, w.bytes.size(), 4);
    body += w.bytes;
  }
  std::string out(kMagic, kMagicLen);
  put_le(out, body.size(), 4);
  // At this point `out` is the first 12 bytes, so a damaged length fails the checksum too.
  const uint32_t crc = crc32c(body, crc32c(out));
  put_le(out, crc, 4);
  return out + body;
}

std::optional<JournalEntry> decode_journal(std::string_view bytes) {
  if (bytes.size() < static_cast<size_t>(kJournalHeaderLen) ||
      bytes.substr(0, kMagicLen) != std::string_view(kMagic, kMagicLen)) {
    return std::nullopt;
  }
  const uint64_t len = get_le(bytes, 8, 4);
  // The subtraction cannot wrap, as the size was checked above. Bytes past the body are ignored:
  // they may be left from a longer, earlier entry.
  if (len > kMaxJournalBody || bytes.size() - kJournalHeaderLen < len) return std::nullopt;
  const std::string_view body = bytes.substr(kJournalHeaderLen, len);
  if (crc32c(body, crc32c(bytes.substr(0, 12))) != get_le(bytes, 12, 4)) return std::nullopt;
  JournalEntry entry;
  for (size_t at = 0; at < body.size();) {
    if (body.size() - at < kWriteHeaderLen) return std::nullopt;
    JournalWrite w;
    w.file = body[at];
    const uint64_t offset = get_le(body, at + 1, 8);
    const uint64_t n = get_le(body, at + 9, 4);
    at += kWriteHeaderLen;
    // A checksum that holds over nonsense is not trusted either.
    if (!known_file(w.file) || offset + n > kMaxJournalReach || body.size() - at < n) {
      return std::nullopt;
    }
    w.offset = static_cast<int64_t>(offset);
    w.bytes.assign(body.substr(at, n));
    at += n;
    entry.push_back(std::move(w));
  }
  // An empty body counts as no entry, even when its checksum holds.
  if (entry.empty()) return std::nullopt;
  return entry;
}

Journal::Journal(const DataDir& dir) : path_(dir.shown(kJournalName)) {
  // Asked before the open, which creates a missing file and so would hide the difference.
  const bool made = !dir.stat(kJournalName, Links::kRefuse);
  file_ = dir.open_file(kJournalName, Access::kReadWrite, Links::kRefuse, kPlaceReadJournal);
  // Its name is durable before an entry in it is trusted to be.
  if (made) dir.sync(kPlaceWriteJournal);
}

Journal Journal::existing(const DataDir& dir) {
  Journal journal;
  if (!dir.stat(kJournalName, Links::kRefuse)) return journal;
  journal.path_ = dir.shown(kJournalName);
  journal.file_ =
      dir.open_file(kJournalName, Access::kReadWrite, Links::kRefuse, kPlaceReadJournal);
  return journal;
}

// Looks at the header alone, since that is all clear() zeroes. An empty file counts as clear,
// while a torn header counts as pending even though read() then returns none.
bool Journal::pending() const {
  char head[kJournalHeaderLen] = {};
  const size_t got = file_.read_at(head, sizeof head, 0, kPlaceReadJournal, path_);
  for (size_t i = 0; i < got; ++i) {
    if (head[i] != 0) return true;
  }
  return false;
}

std::optional<JournalEntry> Journal::read() const {
  // Bounded: a damaged length never decides how much is read.
  const int64_t length = file_.length(kPlaceReadJournal, path_);
  const int64_t most = kJournalHeaderLen + static_cast<int64_t>(kMaxJournalBody);
  std::string bytes(static_cast<size_t>(length < most ? length : most), '\0');
  // Cut to what was really read, so that a short read is not decoded with made-up zeros at its
  // end.
  bytes.resize(file_.read_at(bytes.data(), bytes.size(), 0, kPlaceReadJournal, path_));
  return decode_journal(bytes);
}

void Journal::write(const JournalEntry& entry) {
  const std::string bytes = encode_journal(entry);
  // Measured before the write, which would itself lengthen the file. A 40-byte entry over a
  // 100-byte journal keeps the length at 100 and needs only the data sync.
  const bool grows = file_.length(kPlaceWriteJournal, path_) < static_cast<int64_t>(bytes.size());
  file_.write_at(bytes.data(), bytes.size(), 0, kPlaceWriteJournal, path_);
  if (grows) {
    file_.sync(kPlaceWriteJournal, path_);
  } else {
    file_.sync_data(kPlaceWriteJournal, path_);
  }
}

void Journal::clear(bool durable) {
  const char zeros[kJournalHeaderLen] = {};
  // An empty journal is clear already; writing zeros would only lengthen it.
  if (file_.length(kPlaceWriteJournal, path_) == 0) {
    if (durable) sync();
    return;
  }
  file_.write_at(zeros, sizeof zeros, 0, kPlaceWriteJournal, path_);
  if (durable) sync();
}

void Journal::sync() { file_.sync_data(kPlaceWriteJournal, path_); }

void apply_journal(const JournalEntry& entry, const JournalFiles& files) {
  std::map<char, int64_t> before;  // length of each file before its first write
  std::string order;               // the files in the order first written
  for (const JournalWrite& w : entry) {
    File& file = files(w.file);
    const char* name = journal_file_name(w.file);
    // Taken once per file, so that a later write to the same file cannot hide growth caused by an
    // earlier one.
    if (!before.count(w.file)) {
      before[w.file] = file.length(write_place(w.file), name);
      order += w.file;
    }
    file.write_at(w.bytes.data(), w.bytes.size(), w.offset, write_place(w.file), name);
  }
  for (char code : order) {
    File& file = files(code);
    const char* name = journal_file_name(code);
    // With TITLE.QLD at 600 bytes, a write of 60 at 540 keeps the length and gets the data sync;
    // one at 600 makes it 660 and gets the full sync.
    if (file.length(kPlaceSyncRecord, name) == before[code]) {
      file.sync_data(kPlaceSyncRecord, name);
    } else {
      file.sync(kPlaceSyncRecord, name);
    }
  }
}

void write_through_journal(Journal& journal, const JournalEntry& entry,
                           const JournalFiles& files) {
  journal.write(entry);
  apply_journal(entry, files);
  journal.clear(false);
}

// Only builds the write. The record length is taken from `bytes`, which must therefore be a full
// record. The file's length is read now: if records 1 and 2 of an empty file were both built
// before either was made, the second would start at 0 and blank out the first.
JournalWrite record_write(const File& file, char code, int64_t n, const std::string& bytes,
                          int place, const std::string& what) {
  const int64_t offset = (n - 1) * static_cast<int64_t>(bytes.size());
  const int64_t length = file.length(place, what);
  if (length >= offset) return JournalWrite{code, offset, bytes};
  // For record 3 of 60 bytes the offset is 120; a file of 70 bytes gets 50 blanks and then the
  // record, written from 70.
  return JournalWrite{code, length, std::string(static_cast<size_t>(offset - length), ' ') + bytes};
}

}  // namespace qlb
