#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <vector>

#include "platform/CommandLineText.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/windows/System.h"
#include "platform/windows/WideText.h"

namespace platform {
namespace {

// The exit status a POSIX shell reports for a run ended by SIGINT (128 + 2).
constexpr UINT kInterruptedExitStatus = 130;

bool standard_output_closed = false;

// Ctrl-C and Ctrl-Break end the run at once, as SIGINT does on POSIX: what the run left is
// put right by the next run.
BOOL WINAPI EndOnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  TerminateProcess(GetCurrentProcess(), kInterruptedExitStatus);
  return TRUE;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) return windows::ProgramPath(std::wstring_view(path.data(), length));
    path.resize(path.size() * 2);  // cut short: a long path
  }
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> args = SplitWindowsCommandLine(windows::Narrow(GetCommandLineW()));
  args.erase(args.begin());  // the program's own name
  return args;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const wchar_t* value = _wgetenv(windows::Widen(name).c_str());
  return value != nullptr ? std::optional<std::string>(windows::Narrow(value)) : std::nullopt;
}

std::string CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::string();
  std::vector<wchar_t> folder(needed + 1);
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return std::string();
  return windows::ProgramPath(std::wstring_view(folder.data(), length));
}

StreamRead ReadStandardInput(std::size_t limit_bytes, const std::function<void()>& waiting) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(0));
  LARGE_INTEGER size{};
  const bool ordinary = handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
                        GetFileSizeEx(handle, &size) && size.QuadPart >= 0;
  return ReadToEnd(0, ordinary, ordinary ? static_cast<std::size_t>(size.QuadPart) : 0, limit_bytes, waiting);
}

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) < 0) {
      if (fd == 1) standard_output_closed = true;
      const int opened = _wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (opened >= 0 && opened != fd) {
        _dup2(opened, fd);
        _close(opened);
      }
    }
    // Bytes as they are: no CR put before LF, no Ctrl-Z taken for an end of file.
    _setmode(fd, _O_BINARY);
  }
  SetConsoleCtrlHandler(EndOnInterrupt, TRUE);
}

bool StandardOutputWasClosed() { return standard_output_closed; }

// Windows has no SIGPIPE: a write to a pipe whose reader went away fails with an error.
void IgnoreBrokenPipe() {}

}  // namespace platform
