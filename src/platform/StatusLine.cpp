#include "platform/StatusLine.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

// ANSI/ECMA-48 "erase in line" from the cursor to its end (CSI K), which every terminal
// emulator in use understands.
constexpr std::string_view kEraseToEnd = "\x1b[K";

bool& StatusDrawn() {
  static bool drawn = false;
  return drawn;
}

void WriteStderr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void DrawStatusLine(std::string_view text) {
  std::string line = "\r";
  line.append(text).append(kEraseToEnd);
  WriteStderr(line);
  StatusDrawn() = true;
}

void ClearStatusLine() {
  if (!StatusDrawn()) return;
  std::string line = "\r";
  line.append(kEraseToEnd);
  // The report on standard output may share the terminal: what it buffered goes first.
  std::fflush(stdout);
  WriteStderr(line);
  StatusDrawn() = false;
}

void WriteErrorLine(std::string_view text) {
  ClearStatusLine();
  std::string line(text);
  line.push_back('\n');
  WriteStderr(line);
}

}  // namespace platform
