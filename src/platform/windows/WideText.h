#pragma once
// The boundary between the program's UTF-8 text and paths and Windows' UTF-16: conversions,
// the system's form of a path, and the words for a system error.

#include <string>
#include <string_view>

#include "platform/windows/System.h"

namespace platform::windows {

// UTF-16 of UTF-8 text (an invalid byte becomes U+FFFD).
std::wstring Widen(std::string_view utf8);
// UTF-8 of UTF-16 text (an unpaired surrogate becomes U+FFFD).
std::string Narrow(std::wstring_view utf16);

// The path (UTF-8, "/" or "\" between its parts, relative or absolute) as the system takes
// it without a length limit: absolute, backslashes, "\\?\C:\..." or "\\?\UNC\server\...".
std::wstring SystemPath(const std::string& path);
// A path the system gave (UTF-16, backslashes) in the program's form (UTF-8, "/", no
// "\\?\" prefix).
std::string ProgramPath(std::wstring_view system_path);

// The reason for a system error code in the words the POSIX build uses for the same failure
// where there is one ("No such file or directory", "Permission denied"), so messages read
// the same on both platforms; else the system's own words.
std::string ErrorText(DWORD error);

}  // namespace platform::windows
