// The character set of a caller's terminal and how it is chosen.
//
// The door and the library only ever see CP437 bytes; a UTF-8 terminal gets
// them translated on the way out and its keys translated on the way in (see
// cp437.hpp, doorkit/ansi_output.hpp, doorkit/key_decoder.hpp).
//
// The choice comes from -C (overriding QLB.CFG) or QLB.CFG's `charset`:
// "cp437", "utf8" (also "utf-8"), or "auto" (the default; any case). `auto`
// asks a remote terminal (see ProbeAnswer) and, in local mode, the console's
// locale.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qlb {

enum class Charset { kCp437, kUtf8 };
enum class CharsetChoice { kAuto, kCp437, kUtf8 };

// The choice a setting names; none for anything else.
std::optional<CharsetChoice> parse_charset(const std::string& text);

// True when the locale in force for characters (LC_ALL, else LC_CTYPE, else
// LANG, the first that is set and not empty) names UTF-8. `getenv` is the
// environment to read (the process's own in production).
bool locale_is_utf8(const std::function<const char*(const char*)>& getenv);

// The start-up probe. The door writes kProbe: a carriage return (cursor to
// column 1), U+00E9 in UTF-8 (one column on a UTF-8 terminal, two CP437
// characters on a CP437 one) and a cursor-position request. The answer,
// ESC [ row ; column R, says which: column 2 is UTF-8, anything else CP437.
// kProbeErase then blanks what the probe showed on any terminal, answering
// or not ("├⌐" and an echoed "←[6n" at most), and returns to column 1.
inline constexpr char kProbe[] = "\r\xC3\xA9\x1b[6n";
inline constexpr char kProbeErase[] = "\r        \r";
// Under a second, so a silent terminal delays start-up by less than one.
inline constexpr int kProbeWaitMs = 900;

// Collects what the terminal sends while the door waits for the answer:
// the cursor report, and keys the caller types meanwhile, of which the
// first kMaxKept bytes are kept for the program and the rest dropped, so a
// caller who floods the line instead cannot make the door hold more. Bytes
// may come in pieces of any size.
class ProbeAnswer {
 public:
  // A few lines' worth of typing ahead.
  static constexpr size_t kMaxKept = 256;

  void feed(const std::string& bytes);
  // True once a cursor report has come.
  bool answered() const { return column_.has_value(); }
  // UTF-8 only for a cursor report at column 2; no report means CP437.
  Charset charset() const;
  // What was received besides the cursor report, in order: at most
  // kMaxKept bytes, and the start of a report that never ended (a lone ESC
  // typed at the end).
  std::string kept() const { return kept_ + report_; }
  // Bytes dropped beyond kMaxKept.
  size_t dropped() const { return dropped_; }

 private:
  void take(char c);
  void keep(char c);

  std::string kept_;
  std::string report_;  // what may still become the cursor report
  std::optional<int> column_;
  size_t dropped_ = 0;
};

}  // namespace qlb
