#pragma once
// Facts about the running program.

#include <string>

namespace platform {

// The folder that holds the program's executable, without a trailing separator.
std::string ExecutableFolder();
// The executable's file name without its extension (the title of its own messages).
std::string ExecutableName();

}  // namespace platform
