/*
 * Splits a Windows command line into arguments in two passes: the program name first, where a
 * quote only toggles grouping and every other character is kept as written, then each later
 * argument with the backslash-and-quote rules. The quoted flag carries between the two loops and
 * is reset for each argument.
 */
#include "platform/CommandLineText.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view command_line) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  // The program's name: quotes group, backslashes are path separators.
  std::string name;
  bool quoted = false;
  for (; at < command_line.size(); ++at) {
    const char c = command_line[at];
    if (c == '"') {
      quoted = !quoted;
    } else if (IsBlank(c) && !quoted) {
      break;
    } else {
      name.push_back(c);
    }
  }
  // The name is pushed even when empty, so the result always has at least one element; an empty
  // line gives one empty string.
  arguments.push_back(std::move(name));

  for (;;) {
    while (at < command_line.size() && IsBlank(command_line[at])) ++at;
    // Blanks at the end of the line end the scan without adding an empty argument.
    if (at >= command_line.size()) break;
    std::string argument;
    quoted = false;
    while (at < command_line.size()) {
      const char c = command_line[at];
      if (c == '\\') {
        std::size_t backslashes = 0;
        while (at < command_line.size() && command_line[at] == '\\') ++backslashes, ++at;
        // Backslashes count specially only before a quote: three then a quote give one backslash
        // and a literal quote, which is consumed; four give two backslashes, and the quote is left
        // for the branch below to toggle quoting.
        if (at < command_line.size() && command_line[at] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument.push_back('"');
            ++at;
          }
        } else {
          argument.append(backslashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && at + 1 < command_line.size() && command_line[at + 1] == '"') {
          argument.push_back('"');  // "" inside quotes
          at += 2;
          continue;
        }
        quoted = !quoted;
        ++at;
        continue;
      }
      if (IsBlank(c) && !quoted) break;
      argument.push_back(c);
      ++at;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace platform
