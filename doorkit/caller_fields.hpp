// The caller and BBS fields door_startup fills, from the drop file and QLB.CFG.
//
// caller_name comes from the drop file (local mode: QLB.CFG sysop_name, else
// "Sysop"); caller_first_name is its first word. bbs_name: DORINFOx.DEF's,
// else QLB.CFG bbs_name, else "the BBS". Sysop names: the drop file's, else
// QLB.CFG sysop_name split at its first blank, else "The" "SysOp". The
// caller is the sysop in local mode, or when QLB.CFG sets sysop_level and
// the caller's security level is at or above it; never otherwise.
#pragma once

#include "door/door_service.hpp"
#include "doorkit/drop_file.hpp"
#include "text/qlb_config.hpp"

namespace qlb {

constexpr int kLocalMinutes = 60;

// `drop` is null in local mode.
void fill_caller_fields(const DropInfo* drop, const QlbConfig& cfg, ExchangeFields& f);

}  // namespace qlb
