#pragma once
// Facts about the running program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/StreamRead.h"

namespace platform {

// The program's arguments in UTF-8, without its own name: argv on POSIX; on Windows the
// wide command line split by the Windows rules (the C runtime's argv holds only what the
// ANSI code page can, so a Japanese name would be lost).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The program's executable, absolute, with "/" between its parts; empty when the system
// cannot tell (no /proc).  Asked of the system in Process.cpp and its Windows counterpart;
// the two below are built on it, alike on both (Executable.cpp).
std::string ExecutablePath();
// The folder that holds the program's executable, without a trailing separator; empty
// when the system cannot tell: the caller must not guess one.
std::string ExecutableFolder();
// The executable's file name without its extension (the title of its own messages).
std::string ExecutableName();

// The value of an environment variable; nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);
// The current folder, absolute; empty when the system cannot tell (it was removed).
std::string CurrentFolder();

// Everything on the standard input, up to its end and at most limit_bytes, read into memory
// of the process (StreamRead.h); waiting is called once when it has given nothing for a
// while (a terminal, a silent pipe).
StreamRead ReadStandardInput(std::size_t limit_bytes, const std::function<void()>& waiting);

// Makes descriptors 0, 1 and 2 valid (opened on /dev/null where closed), so that no file
// the program opens later takes one of their numbers and receives its messages.
void EnsureStandardDescriptors();
// True when EnsureStandardDescriptors found the standard output closed: what is written
// there reaches no one, and a report written there is lost, not delivered.
bool StandardOutputWasClosed();

// A reader of the standard output that went away (`| head`) makes a write fail with EPIPE
// instead of ending the process: a run's lines are stored whatever becomes of its report.
void IgnoreBrokenPipe();

}  // namespace platform
