#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/StatusLine.h"
#include "platform/windows/System.h"
#include "platform/windows/WideText.h"

// Windows: a console takes UTF-16 (WriteConsoleW) and may not understand the ECMA-48
// erase, so the status line is overwritten with blanks as wide as the one drawn before;
// a redirected standard error gets the UTF-8 bytes, as on POSIX.
namespace platform {
namespace {

bool IsConsole(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// UTF-16 units of the status line drawn, 0 when none is.
std::size_t& DrawnWidth() {
  static std::size_t width = 0;
  return width;
}

void WriteStderr(std::wstring_view text) {
  std::fflush(stderr);
  if (IsConsole(STD_ERROR_HANDLE)) {
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
                  nullptr);
    return;
  }
  const std::string bytes = windows::Narrow(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }
bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

void DrawStatusLine(std::string_view text) {
  const std::wstring wide = windows::Widen(text);
  std::wstring line = L"\r" + wide;
  if (wide.size() < DrawnWidth()) line.append(DrawnWidth() - wide.size(), L' ');
  WriteStderr(line);
  DrawnWidth() = std::max(DrawnWidth(), wide.size());
}

void ClearStatusLine() {
  if (DrawnWidth() == 0) return;
  std::wstring line = L"\r";
  line.append(DrawnWidth(), L' ').push_back(L'\r');
  // The report on standard output may share the console: what it buffered goes first.
  std::fflush(stdout);
  WriteStderr(line);
  DrawnWidth() = 0;
}

void WriteErrorLine(std::string_view text) {
  ClearStatusLine();
  std::wstring line = windows::Widen(text);
  line.push_back(L'\n');
  WriteStderr(line);
}

}  // namespace platform
