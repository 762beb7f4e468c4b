#pragma once
// Text for a standard stream (the run's report, the help): a Windows console is given UTF-16
// through WriteConsoleW, which shows it whatever the console's code page; a file, a pipe or a
// POSIX terminal gets the UTF-8 bytes unchanged.

#include <cstdio>
#include <string_view>

namespace platform {

// Writes text whole to stream and flushes it; false when that failed (errno says why where
// the system gives a reason).
bool WriteText(std::FILE* stream, std::string_view text);

}  // namespace platform
