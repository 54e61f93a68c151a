/*
 * Chooses the caller, BBS and sysop fields from the drop file, QLB.CFG or fixed words, splitting a
 * name at its first blank where only a full name is at hand.
 */
#include "doorkit/caller_fields.hpp"

#include "text/text_util.hpp"

namespace qlb {

namespace {
// Expects `full` trimmed, since a leading blank would give an empty first name. "Mary Ann Lee"
// gives "Mary" and "Ann Lee"; a single word leaves `last` empty.
void split_at_blank(const std::string& full, std::string& first, std::string& last) {
  size_t blank = full.find(' ');
  first = full.substr(0, blank);
  last = blank == std::string::npos ? "" : kit::trim(full.substr(blank + 1));
}
}  // namespace

void fill_caller_fields(const DropInfo* drop, const QlbConfig& cfg, ExchangeFields& f) {
  std::string cfg_sysop = kit::trim(cfg.value("sysop_name"));
  if (drop) {
    f.caller_name = drop->caller_name;
    f.minutes_left = drop->minutes_left;
    f.colour_on = drop->ansi ? 1 : 0;
    std::optional<int> level = cfg.sysop_level();
    // An unset sysop_level gives 0 whatever the caller's level.
    f.sysop_flag = level && drop->security_level >= *level ? 1 : 0;
  } else {
    f.caller_name = cfg_sysop.empty() ? "Sysop" : cfg_sysop;
    f.minutes_left = kLocalMinutes;
    f.colour_on = 1;
    f.sysop_flag = 1;
  }
  std::string last_unused;
  split_at_blank(kit::trim(f.caller_name), f.caller_first_name, last_unused);

  f.bbs_name = drop && !drop->bbs_name.empty() ? drop->bbs_name : cfg.value("bbs_name");
  if (f.bbs_name.empty()) f.bbs_name = "the BBS";

  // Both names come from one source: an empty last name here is kept, not filled from QLB.CFG.
  if (drop && !drop->sysop_first_name.empty()) {
    f.sysop_first_name = drop->sysop_first_name;
    f.sysop_last_name = drop->sysop_last_name;
  } else if (!cfg_sysop.empty()) {
    split_at_blank(cfg_sysop, f.sysop_first_name, f.sysop_last_name);
  } else {
    f.sysop_first_name = "The";
    f.sysop_last_name = "SysOp";
  }
  f.remote_mode = 1;
}

}  // namespace qlb
