// Shared by the Win32 implementation's files; nothing outside platform/win32/
// includes it.
#pragma once

#include <windows.h>

#include <string>

#include "platform/data_dir.hpp"

namespace qlb {

// A name as the wide-character calls take it: UTF-8 when it is valid UTF-8,
// else the system's ANSI code page.
std::wstring to_wide(const std::string& s);
std::string from_wide(const std::wstring& s);
// The system's words for a Win32 error code.
std::string error_words(DWORD err);
// What the system says about an open file.
FileInfo info_from_handle(HANDLE h, bool& ok);
// Runs on wine (ntdll exports wine_get_version), not on Windows itself.
bool running_on_wine();
// An event set once a hang-up has come (until clear_hangup_signal), for the
// line's waits to watch beside what they wait for; null before
// install_hangup_signals.
HANDLE hangup_event();

}  // namespace qlb
