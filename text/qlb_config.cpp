/*
 * Turns the text of the configuration file into a QlbConfig, adding a warning for a line it cannot
 * use instead of failing. load finds and reads the file and hands its text to parse; a file that
 * is not found gives defaults silently, an unreadable one gives defaults with a warning. Some
 * settings are also checked and stored as typed members, while values_ keeps the accepted text
 * that value() looks up.
 */
#include "text/qlb_config.hpp"

#include <iterator>

#include "text/text_util.hpp"

namespace qlb {

namespace {
// The last four are QLB-NET's (sharing with other boards); the door ignores them.
const char* const kKnownKeys[] = {"bulletin",    "bbs_name",    "sysop_name",   "sysop_level",
                                  "dropfile",    "telnet",      "log_max_kb",   "charset",
                                  "net_address", "net_links",   "net_outbound", "net_inbound"};

// QLB.LOG's limit: at least 1 KiB, at most 1 GiB.
constexpr int kLogMaxKbLimit = 1024 * 1024;

// The comparison is exact, so parse lowers the key first. A new setting must be added to
// kKnownKeys, or parse drops its line before reaching any branch for it.
bool is_known(const std::string& key) {
  for (const char* k : kKnownKeys)
    if (key == k) return true;
  return false;
}

// A configuration file is a few hundred bytes; anything huge is a mistake.
constexpr size_t kMaxConfigBytes = 64 * 1024;
}  // namespace

// An empty result differs from false: it lets parse warn and leave the setting as it was.
std::optional<bool> parse_switch(const std::string& text) {
  std::string t = kit::to_lower(kit::trim(text));
  if (t == "yes" || t == "on" || t == "1" || t == "true") return true;
  if (t == "no" || t == "off" || t == "0" || t == "false") return false;
  return std::nullopt;
}

QlbConfig QlbConfig::parse(const std::string& text, const std::string& source,
                           std::vector<std::string>& warnings) {
  QlbConfig cfg;
  std::vector<std::string> lines = kit::split_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string where = source + " line " + std::to_string(i + 1) + ": ";
    std::string line = kit::trim(lines[i]);
    // A comment mark counts only at the start of a line; after a value it is part of the value.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    size_t eq = line.find('=');
    // Only the first '=' splits, so a value may hold more of them. A line without '=' and one like
    // "= 5" both end up with an empty key and share the warning below.
    std::string key = eq == std::string::npos ? "" : kit::to_lower(kit::trim(line.substr(0, eq)));
    if (key.empty()) {
      warnings.push_back(where + "not a \"key = value\" line, ignored");
      continue;
    }
    if (!is_known(key)) {
      warnings.push_back(where + "unknown key \"" + kit::excerpt(key) + "\", ignored");
      continue;
    }
    // eq is a real position by now, since a line without '=' has been skipped. "bulletin =" gives
    // an empty value, which is stored like any other.
    std::string value = kit::trim(line.substr(eq + 1));
    if (key == "sysop_level") {
      std::optional<int> level = kit::parse_int(value);
      if (!level) {
        warnings.push_back(where + "sysop_level \"" + kit::excerpt(value) +
                           "\" is not a number, ignored");
        continue;
      }
      cfg.sysop_level_ = level;
    } else if (key == "telnet") {
      std::optional<bool> on = parse_switch(value);
      if (!on) {
        warnings.push_back(where + "telnet \"" + kit::excerpt(value) +
                           "\" is not yes or no, ignored");
        continue;
      }
      cfg.telnet_ = *on;
    } else if (key == "log_max_kb") {
      std::optional<int> kb = kit::parse_int(value);
      // The warning spells out the upper limit, 1024 * 1024 = 1048576, so it has to change
      // together with kLogMaxKbLimit.
      if (!kb || *kb < 1 || *kb > kLogMaxKbLimit) {
        warnings.push_back(where + "log_max_kb \"" + kit::excerpt(value) +
                           "\" is not a number from 1 to 1048576, ignored");
        continue;
      }
      cfg.log_max_kb_ = *kb;
    } else if (key == "charset") {
      std::optional<CharsetChoice> choice = parse_charset(value);
      if (!choice) {
        warnings.push_back(where + "charset \"" + kit::excerpt(value) +
                           "\" is not auto, cp437 or utf8, using auto");
        continue;
      }
      cfg.charset_ = *choice;
    }
    // Rejected values never get here, so "telnet = no" followed by "telnet = maybe" stays no.
    // Among accepted lines with the same key, the last wins.
    cfg.values_[key] = value;
  }
  return cfg;
}

QlbConfig QlbConfig::load(const DataDir& dir, std::vector<std::string>& warnings) {
  const std::string name = kit::find_name_ignoring_case(dir, kFileName);
  if (name.empty()) return QlbConfig();
  const std::string path = dir.shown(name);
  std::string text, error;
  if (!kit::read_small_file(dir, name, kMaxConfigBytes, text, error)) {
    warnings.push_back(path + ": cannot be read (" + error + "), using defaults");
    return QlbConfig();
  }
  return parse(text, path, warnings);
}

// A key that was never set and one set to nothing both give "".
std::string QlbConfig::value(const std::string& key) const {
  auto it = values_.find(kit::to_lower(key));
  return it == values_.end() ? "" : it->second;
}

std::vector<std::string> QlbConfig::known_keys() {
  return std::vector<std::string>(std::begin(kKnownKeys), std::end(kKnownKeys));
}

}  // namespace qlb
