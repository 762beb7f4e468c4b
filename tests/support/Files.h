#pragma once
// Small file helpers for tests (they use the real file system directly, not the engine's).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test::support {

// The path (UTF-8) as the standard library's path: never through the ANSI code page.
std::filesystem::path NativePath(const std::string& path);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool Exists(const std::string& path);
// True when both paths name one file (hard links): the same device and file number (on
// Windows the volume serial and file index).
bool SameFile(const std::string& a, const std::string& b);

// The names in a folder, sorted, one a line (as `ls -A` lists them), without a shell.
std::string FolderListing(const std::string& folder);

// Every name below folder, relative to it with "/" between parts, sorted bytewise, one a line
// (as `cd FOLDER && find . | sort` lists them without "."), without a shell.
std::string TreeListing(const std::string& folder);

// Runs a shell command; returns its exit status and puts its standard output in out.
int RunCommand(const std::string& command, std::string* out = nullptr);

// What a user's work folder holds beyond what a finished run leaves there (the layer's
// five files and an empty Temp): one name a line, "" when nothing.
std::string Leftovers(const std::string& work_folder);
// Where and with what RunProgram starts a program, beyond its arguments (what `cd`, `<` and
// `env -u NAME NAME=VALUE` do in a shell).
struct ProgramSetting {
  std::string folder;                     // its current folder; "" for this program's
  std::optional<std::string> input_file;  // its standard input read from this file,
  std::optional<std::string> input_text;  // or this text; neither: this program's standard input
  std::vector<std::string> unset;         // variables removed from its environment
  std::vector<std::pair<std::string, std::string>> set;  // variables set in it (after unset)
};

// Runs a program with exactly these arguments (no shell, through the system's process
// calls); returns its exit status, with its standard error in stderr_text and its standard
// output in stdout_text when given (else it goes to this program's).  On Windows ".exe" is
// added to a program named without it.  A program named by a relative path is found from
// this program's current folder, not setting.folder.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* stderr_text = nullptr, std::string* stdout_text = nullptr,
               const ProgramSetting& setting = {});

// A second name for the file at existing (a hard link, as link() and CreateHardLinkW make
// it); true when it was made.
bool HardLink(const std::string& existing, const std::string& new_name);

// The folder from with all it holds copied to the new path to (as `cp -r FROM TO` with TO
// missing), without a shell; true when it succeeded.
bool CopyTree(const std::string& from, const std::string& to);
// path with all it holds removed (as `rm -rf`), without a shell; true when nothing is left.
bool RemoveTree(const std::string& path);

// Copies the built program, its template folder and its message catalogues into folder, as
// an installation holds them; true when the copy succeeded.
bool CopyProgramTo(const std::string& folder);

// text as one word for the shell: in single quotes, a quote inside written '\''.
std::string ShellQuoted(const std::string& text);

// True when the program is on the PATH.
bool HaveTool(const std::string& program);

}  // namespace test::support
