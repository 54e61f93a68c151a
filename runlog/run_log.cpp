#include "runlog/run_log.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/clock.hpp"
#include "platform/hangup.hpp"
#include "text/cp437.hpp"

namespace qlb {

namespace {
// The log's failures are said in words (see fail), never by a place number,
// so the place given to the platform's calls is none.
constexpr int kLogPlace = 0;
}  // namespace

std::string run_log_line(std::time_t when, const std::string& who, const std::string& event) {
  const std::tm t = local_time(when);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
  const std::string text = std::string(stamp) + " " + who + ": " + event;
  std::string line, ch;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    ch.clear();
    if (u < 32 || u == 127) {
      ch = "?";
    } else {
      append_utf8(ch, cp437_to_unicode(u));
    }
    if (line.size() + ch.size() > kRunLogMaxLine - 1) break;
    line += ch;
  }
  return line + "\n";
}

void RunLog::start(const DataDir& dir, std::string who, long max_bytes, Complaint complain) {
  dir_ = &dir;
  who_ = std::move(who);
  max_bytes_ = max_bytes > 0 ? max_bytes : kRunLogDefaultKb * 1024;
  complain_ = std::move(complain);
  on_ = true;
}

void RunLog::say(const std::string& text) {
  if (complain_) {
    complain_(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void RunLog::fail(const std::string& why) {
  on_ = false;
  say(std::string(kRunLogName) + ": " + why + "; the log is off for this run");
}

void RunLog::cannot_rotate(const std::string& why) {
  if (rotation_reported_) return;
  rotation_reported_ = true;
  const std::string text = std::string(kRunLogName) + ": " + why + "; it grows past log_max_kb";
  say(text);
  note_ = text;
}

bool RunLog::lock_for_rotation(File& file) {
  // A node holds the lock for one check and one write; a lock still taken
  // after the wait is held by something else, and a hang-up ends the wait.
  // Once a wait has run out, later lines of the run only try.
  int waited_ms = 0;
  for (int pause_ms = 1; !file.try_lock_whole(kLogPlace, kRunLogName);
       pause_ms = std::min(pause_ms * 2, 10)) {
    if (lock_given_up_ || waited_ms >= kRunLogLockWaitMs || hangup_signal() != 0) {
      lock_given_up_ = lock_given_up_ || waited_ms >= kRunLogLockWaitMs;
      return false;
    }
    sleep_ms(pause_ms);
    waited_ms += pause_ms;
  }
  return true;
}

bool RunLog::rotate(const FileInfo& now) {
  try {
    dir_->rename(kRunLogName, kRunLogOldName, kLogPlace, kRunLogName);
  } catch (const FileError& e) {
    cannot_rotate(std::string("cannot be renamed to ") + kRunLogOldName + " (" + e.reason + ")");
    return false;
  }
  // A rename between two names of one file succeeds doing nothing; the open
  // refuses a second name, so this is only a last guard against a loop.
  const std::optional<FileInfo> named = dir_->stat(kRunLogName, Links::kRefuse);
  if (named && named->same_file(now)) {
    cannot_rotate(std::string("is the same file as ") + kRunLogOldName);
    return false;
  }
  return true;
}

void RunLog::write(const std::string& event) {
  if (!on_) return;
  const std::time_t when = std::time(nullptr);
  const std::string line = run_log_line(when, who_, event);
  // A few rounds at most: another node may rotate the file between our open
  // and our lock.
  for (int round = 0; round < 5; ++round) {
    try {
      // Never through a link or into a FIFO: the directory may be written by
      // a less trusted user than the one running the program.
      File file = dir_->open_file(kRunLogName, Access::kAppend, Links::kRefuse, kLogPlace);
      const bool locked = lock_for_rotation(file);
      const FileInfo now = file.info(kLogPlace, kRunLogName);
      const bool over = now.size > 0 && now.size + static_cast<long long>(line.size()) > max_bytes_;
      if (locked) {
        // Under the lock: is this still the file of that name?
        const std::optional<FileInfo> named = dir_->stat(kRunLogName, Links::kRefuse);
        if (!named || !named->same_file(now)) continue;  // rotated meanwhile: open the new one
        if (over && rotate(now)) continue;               // the next round creates the new file
      } else if (over) {
        cannot_rotate("its lock is held by another program");
      }
      std::string text = line;
      if (!note_.empty()) text = run_log_line(when, who_, note_) + text;
      std::string error;
      if (!file.append(text, error)) return fail(error);
      note_.clear();
      return;  // closing drops the lock
    } catch (const FileError& e) {
      return fail(e.what());
    }
  }
}

}  // namespace qlb
