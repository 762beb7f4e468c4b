#pragma once
// A Windows command line split into arguments by the rules of the Microsoft C runtime, the
// rules every Windows program's arguments are written for.  Pure text: testable anywhere.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments of command_line (UTF-8), the program's own name first.  The name ends at
// the first blank outside quotes, and quotes in it only group; after it, blanks and tabs
// separate arguments, a '"' starts or ends a quoted part, "" inside a quoted part is one
// '"', 2n backslashes before a '"' are n backslashes (the quote still counts), 2n+1 are n
// backslashes and a literal '"', and backslashes before anything else are themselves.
std::vector<std::string> SplitWindowsCommandLine(std::string_view command_line);

}  // namespace platform
