// QLB.LOG: one line per event of every run of QLB and QLB-SORT, appended in
// the data directory, so that the sysop learns why a door ended even when
// the BBS drew over its last words.
//
//   2026-12-16 20:31:05 QLB[4242] node 2: start, caller Jane Roe, drop file /bbs/node2/DOOR32.SYS
//
// The log is UTF-8: the text of an event is the door's, CP437 (a caller's
// name from the drop file), and is written as its UTF-8 characters, with
// control bytes and DEL made '?', so `cat QLB.LOG` shows names right and
// nothing in it can drive a terminal (no C0 or C1 control can appear).
//
// Each line goes out in one write(2) on a descriptor opened with O_APPEND,
// so the lines of several nodes never mix. When a line would take the file
// past its limit, the file becomes QLB.LOG.1 (replacing an older one) and a
// new QLB.LOG is begun; the check and the rename happen under an flock(2)
// on the log, so two nodes never both rotate it. The log is opened anew
// for each line: a node that sat for an hour writes to the current file.
// The wait for that lock is short and bounded (once per run), and ends at a
// hang-up: a line whose lock stays taken (another program holding it) is
// appended all the same, without the rotation.
//
// The log is never a reason for a run to fail: when it cannot be written
// (not a regular file, more than one link, no permission, disk full) it is
// switched off for the rest of the run and one line on standard error says
// why. A log that cannot be rotated (QLB.LOG.1 cannot be replaced) keeps
// growing; that is said once, on standard error and in the next line.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

constexpr char kRunLogName[] = "QLB.LOG";
constexpr char kRunLogOldName[] = "QLB.LOG.1";
constexpr long kRunLogDefaultKb = 1024;
// A line is cut to this many bytes (whole characters): far below PIPE_BUF,
// so one write.
constexpr size_t kRunLogMaxLine = 1000;
// The longest a line waits for the rotation lock.
constexpr int kRunLogLockWaitMs = 1000;

// "YYYY-MM-DD HH:MM:SS who: event\n" in local time, in UTF-8: bytes below 32
// and 127 become '?', bytes 128..255 their CP437 characters, so a line can
// never be split or carry escapes.
std::string run_log_line(std::time_t when, const std::string& who, const std::string& event);

class RunLog {
 public:
  using Complaint = std::function<void(const std::string&)>;

  // Off until start(): write() does nothing.
  RunLog() = default;

  // From now on events go to QLB.LOG in `dir` (which must outlive the log),
  // tagged `who` (for example "QLB[4242] node 2"), the file kept below
  // `max_bytes`. `complain` shows the one line about a log that cannot be
  // written or rotated (default: stderr).
  void start(const DataDir& dir, std::string who, long max_bytes, Complaint complain = {});
  void set_who(std::string who) { who_ = std::move(who); }
  // Appends one event; nothing when the log is off.
  void write(const std::string& event);
  bool on() const { return on_; }

 private:
  void fail(const std::string& why);
  void say(const std::string& text);
  bool lock_for_rotation(File& file);
  bool rotate(const FileInfo& now);
  void cannot_rotate(const std::string& why);

  const DataDir* dir_ = nullptr;
  std::string who_;
  long max_bytes_ = kRunLogDefaultKb * 1024;
  bool on_ = false;
  bool rotation_reported_ = false;
  bool lock_given_up_ = false;  // a wait for the rotation lock ran out
  std::string note_;  // a line about the log itself, for the next line written
  Complaint complain_;
};

}  // namespace qlb
