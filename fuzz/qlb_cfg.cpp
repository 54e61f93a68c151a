// QLB.CFG: any text gives a configuration and warnings, never a failure.
// The typed settings agree with the values kept for them, every warning is
// one line naming the file, and loading the file from a directory gives what
// parsing its text gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "text/qlb_config.hpp"
#include "text/text_util.hpp"

namespace {

const char* const kKeys[] = {"bulletin",    "bbs_name", "sysop_name",
                             "sysop_level", "dropfile", "telnet"};

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; }

std::string summary(const qlb::QlbConfig& cfg) {
  std::string s;
  for (const char* key : kKeys) s += std::string(key) + "=[" + cfg.value(key) + "] ";
  s += "level=" + (cfg.sysop_level() ? std::to_string(*cfg.sysop_level()) : "-");
  return s + " telnet=" + std::to_string(cfg.telnet());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> warnings;
  const qlb::QlbConfig cfg = qlb::QlbConfig::parse(text, "QLB.CFG", warnings);

  for (const std::string& w : warnings) {
    FUZZ_CHECK(w.rfind("QLB.CFG line ", 0) == 0, "warning without its place: %s", w.c_str());
    FUZZ_CHECK(w.find('\n') == std::string::npos, "warning of several lines: %s", w.c_str());
  }
  for (const char* key : kKeys) {
    const std::string v = cfg.value(key);
    FUZZ_CHECK(v.empty() || (!is_blank_or_control(v.front()) && !is_blank_or_control(v.back())),
               "%s = [%s] kept untrimmed", key, v.c_str());
    FUZZ_CHECK(v.find('\n') == std::string::npos, "%s spans lines", key);
  }
  // Keys are matched in any case; unknown ones are not kept.
  FUZZ_CHECK(cfg.value("BULLETIN") == cfg.value("bulletin"), "key case matters");
  FUZZ_CHECK(cfg.value("no_such_key").empty(), "an unknown key was kept");

  const std::string level = cfg.value("sysop_level");
  if (!level.empty()) {
    FUZZ_CHECK(cfg.sysop_level() && cfg.sysop_level() == qlb::kit::parse_int(level),
               "sysop_level = [%s] but sysop_level() differs", level.c_str());
  } else {
    FUZZ_CHECK(!cfg.sysop_level(), "a sysop level without a sysop_level line");
  }
  const std::string telnet = cfg.value("telnet");
  if (!telnet.empty()) {
    const auto on = qlb::parse_switch(telnet);
    FUZZ_CHECK(on.has_value() && *on == cfg.telnet(), "telnet = [%s] but telnet() is %d",
               telnet.c_str(), cfg.telnet());
  } else {
    FUZZ_CHECK(cfg.telnet(), "telnet off without a telnet line");
  }

  // The file a door reads: QLB.CFG in the data directory, found in any case.
  static qlb::fuzz::ScratchDir dir;
  qlb::fuzz::write_file(dir.file("qlb.cfg"), data, size);
  std::vector<std::string> load_warnings;
  const qlb::QlbConfig loaded = qlb::QlbConfig::load(dir.data(), load_warnings);
  if (size <= 64 * 1024) {
    FUZZ_CHECK(summary(loaded) == summary(cfg), "load: %s\n  parse: %s", summary(loaded).c_str(),
               summary(cfg).c_str());
    FUZZ_CHECK(load_warnings.size() == warnings.size(), "%zu warnings on load, %zu on parse",
               load_warnings.size(), warnings.size());
  } else {
    FUZZ_CHECK(load_warnings.size() == 1 && summary(loaded) == summary(qlb::QlbConfig()),
               "an oversized QLB.CFG was not refused with one warning");
  }
  return 0;
}
