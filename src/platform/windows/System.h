#pragma once
// <windows.h> for the Windows platform files, without the macros that would rename the
// FileSystem interface's own CreateFile and CopyFile to their "W" forms in one file and
// not in the others.  The system's functions are called by their "W" names.

#include <windows.h>

#undef CreateFile
#undef CopyFile
