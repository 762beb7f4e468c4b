#pragma once
// Standard error as the run's messages and its progress share it.  On a terminal a status
// line is drawn in place (carriage return, the text, erase to the end of the line) and
// stays until the next draw; anything else printed to the terminal first clears it, so a
// message never lands on the end of a half line.  Elsewhere (a file, a pipe) status goes as
// whole lines of its own, or not at all.

#include <string_view>

namespace platform {

// Whether standard error (standard output) is a terminal.
bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// Draws text as the status line on standard error, in place of the one drawn before.
void DrawStatusLine(std::string_view text);
// Removes the status line drawn, if any; called before anything else reaches the terminal.
void ClearStatusLine();
// Writes text and a line feed to standard error, after clearing the status line.
void WriteErrorLine(std::string_view text);

}  // namespace platform
