#pragma once
// The few POSIX calls the tests make to set up fixtures, in their Windows form; included
// first in every test file of the Windows build (tests/CMakeLists.txt).  Folders on Windows
// have no mode bits: the mode is ignored.
#ifdef _WIN32
#include <direct.h>

inline int mkdir(const char* path, unsigned /*mode*/) { return _mkdir(path); }
#endif
