#pragma once
// Facts about the running program.

#include <string>

namespace platform {

// The folder that holds the program's executable, without a trailing separator; empty
// when the system cannot tell (no /proc): the caller must not guess one.
std::string ExecutableFolder();
// The executable's file name without its extension (the title of its own messages).
std::string ExecutableName();

// Makes descriptors 0, 1 and 2 valid (opened on /dev/null where closed), so that no file
// the program opens later takes one of their numbers and receives its messages.
void EnsureStandardDescriptors();

}  // namespace platform
