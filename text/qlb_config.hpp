// QLB.CFG: the run-time's configuration file in the data directory.
//
// One setting per line, "key = value"; keys are case-insensitive, blanks
// around key and value are trimmed; lines starting with '#' or ';' are
// comments. Known keys: bulletin, bbs_name, sysop_name, sysop_level,
// dropfile, telnet, log_max_kb, charset, and QLB-NET's net_address,
// net_links, net_outbound and net_inbound. Unknown keys and malformed lines
// produce a warning and are otherwise ignored; a missing file means all
// defaults.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_dir.hpp"
#include "text/charset.hpp"

namespace qlb {

class QlbConfig {
 public:
  static constexpr const char* kFileName = "QLB.CFG";

  // Parses the text of a configuration file; problems are appended to
  // `warnings` as one line each, prefixed with `source` (the file name).
  static QlbConfig parse(const std::string& text, const std::string& source,
                         std::vector<std::string>& warnings);
  // Reads QLB.CFG (any case of the name) from `dir`. A missing file gives the
  // defaults silently; an unreadable one gives the defaults and a warning.
  // A warning names the file and the line and quotes at most a short,
  // filtered excerpt of what it found there.
  static QlbConfig load(const DataDir& dir, std::vector<std::string>& warnings);

  // The value of a known key as written, "" when absent.
  std::string value(const std::string& key) const;
  // Every key the door reads, in lower case.
  static std::vector<std::string> known_keys();

  // Security level at or above which a caller is the sysop; none when unset.
  std::optional<int> sysop_level() const { return sysop_level_; }
  // Telnet command handling on a socket connection (default on).
  bool telnet() const { return telnet_; }
  // QLB.LOG's size limit in KiB (default 1024).
  long log_max_kb() const { return log_max_kb_; }
  // The caller's character set: auto (the default), cp437 or utf8.
  CharsetChoice charset() const { return charset_; }

 private:
  std::map<std::string, std::string> values_;  // lower-case key -> value
  std::optional<int> sysop_level_;
  bool telnet_ = true;
  long log_max_kb_ = 1024;
  CharsetChoice charset_ = CharsetChoice::kAuto;
};

// "yes"/"no"/"on"/"off"/"1"/"0"/"true"/"false" in any case; none otherwise.
std::optional<bool> parse_switch(const std::string& text);

}  // namespace qlb
