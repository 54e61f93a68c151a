// The redo journal, QLB.JNL: every in-place write to the data files goes
// through it, so that a power cut or a failed write never leaves a record
// (or LATEST.QLD) half old, half new.
//
// A writer, holding the library's write byte exclusively:
//   1. writes the complete new bytes of every write it will make, with their
//      offsets, as one entry, and syncs the journal;
//   2. makes the writes in place, in order, and syncs each file written;
//   3. clears the journal (a write, not synced: see below);
// and only then tells the caller. Recovery (recovery.hpp) replays an entry
// whose checksum holds (every write again, each file synced, the journal
// cleared and synced), which gives the same bytes however often it runs,
// and discards one whose checksum fails: nothing was written in place
// before the entry was durable. A write, sync or close that fails leaves
// the entry for that recovery.
//
// The clearing need not be durable: an entry found again after a power cut
// is replayed onto bytes that already hold it. Every program that changes
// the data files other than through the journal (QLB-SORT's renames) runs
// the recovery first, which leaves the journal durably clear.
//
// Layout (integers little-endian):
//   offset 0   8  "QLB-JNL1"
//   offset 8   4  body length L (at most kMaxJournalBody)
//   offset 12  4  CRC-32C of bytes 0..11 followed by the body
//   offset 16  L  the body: one or more writes, each
//                   1  the file: 'R' REVIEW.QLD, 'I' INDEX.QLD, 'T' TITLE.QLD,
//                      'L' LATEST.QLD
//                   8  the offset in that file
//                   4  the length n
//                   n  the bytes
// A clear journal has 16 zero bytes at its start (its length is kept, so
// the next entry overwrites it in place).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.hpp"

namespace qlb {

constexpr char kJournalName[] = "QLB.JNL";
constexpr int kJournalHeaderLen = 16;
// The largest body: a recovery's rebuilt INDEX.QLD and TITLE.QLD tails for
// 32767 records, with room to spare. A longer length is a damaged header.
constexpr uint32_t kMaxJournalBody = 4u << 20;

struct JournalWrite {
  char file;  // 'R', 'I', 'T' or 'L'
  int64_t offset;
  std::string bytes;
};
using JournalEntry = std::vector<JournalWrite>;

// CRC-32C (Castagnoli), continuing from `crc`.
uint32_t crc32c(std::string_view bytes, uint32_t crc = 0);

// The entry's bytes, header included.
std::string encode_journal(const JournalEntry& entry);
// The entry in `bytes`; none when they are clear, torn or damaged.
std::optional<JournalEntry> decode_journal(std::string_view bytes);

// The file name of a journal write's file code ('R' -> "REVIEW.QLD").
const char* journal_file_name(char code);

class Journal {
 public:
  // Opens QLB.JNL in `dir` (created when missing).
  explicit Journal(const DataDir& dir);
  Journal() = default;
  // QLB.JNL when it exists, else a Journal that is not open.
  static Journal existing(const DataDir& dir);
  bool is_open() const { return file_.is_open(); }

  // True when the journal is not clear (an entry, whole or not, is there).
  bool pending() const;
  // The entry, when one is there whole; read with a bounded length.
  std::optional<JournalEntry> read() const;
  // Step 1: the entry written and synced.
  void write(const JournalEntry& entry);
  // Step 3: cleared; synced only when `durable`.
  void clear(bool durable);
  // Makes the journal as it is now durable.
  void sync();

 private:
  File file_;
  std::string path_;
};

// The file of each write, by its code, for the writes of one entry.
using JournalFiles = std::function<File&(char code)>;

// Steps 2 and 3 of a writer, and the replay of recovery: the writes in
// place in order, then each file written synced (fsync when its length
// changed, else fdatasync). Throws FileError, leaving the journal as it is.
void apply_journal(const JournalEntry& entry, const JournalFiles& files);

// The whole of a writer's steps 1 to 3.
void write_through_journal(Journal& journal, const JournalEntry& entry, const JournalFiles& files);

// The write that puts `bytes` as record n (from 1) of `file`: when the file
// ends before the record, the gap is filled with blanks, so records between
// read as blank records and never as zero bytes.
JournalWrite record_write(const File& file, char code, int64_t n, const std::string& bytes,
                          int place, const std::string& what);

}  // namespace qlb
