#pragma once
// The run driver: one process records one survey line in the layer "kobrant" of the
// user's work folder beside the program.

#include <span>
#include <string>

namespace basMain {

// Command-line token 0: the user name, which is also the work folder's name.
extern std::string strUser;

// Exit statuses of a run.
inline constexpr int kExitLineStored = 0;     // the line was appended and written
inline constexpr int kExitLineNotStored = 1;  // the run ended without storing its line
inline constexpr int kExitBadCommandLine = 2;

// Runs the whole job for the program's arguments (after its name); program_folder (P)
// holds the executable and the template folder "NewData", without a trailing separator
// (empty when the system cannot tell it: the run then stores nothing).  Returns the exit
// status.
int Run(std::span<const std::string> args, const std::string& program_folder);

// Runs the whole job.  argument_text is everything after the program's name;
// program_folder (P) holds the executable and the template folder "NewData", without a
// trailing separator.  Returns the exit status.
int Main(const std::string& argument_text, const std::string& program_folder);

// Process entry: makes the standard descriptors valid and runs Run on the arguments.
int RunProcess(int argc, char** argv);

}  // namespace basMain
