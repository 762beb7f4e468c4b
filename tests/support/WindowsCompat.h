#pragma once
// The few POSIX calls the tests make to set up fixtures, in their Windows form; included
// first in every test file of the Windows build (tests/CMakeLists.txt).  Folders on Windows
// have no mode bits: the mode is ignored.
#ifdef _WIN32
#include <direct.h>

inline int mkdir(const char* path, unsigned /*mode*/) { return _mkdir(path); }
#endif

#ifdef _WIN32
#include <cstdlib>

// Windows keeps no empty variables: setting one to "" removes it, as unsetenv does.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
inline char* realpath(const char* path, char* resolved) { return _fullpath(resolved, path, _MAX_PATH); }
#endif
