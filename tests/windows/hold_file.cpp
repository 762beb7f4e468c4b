// hold_file FILE SECONDS MARKER: keeps FILE open as a desktop GIS keeps a layer open (read
// and write, shared for reading only, so no other program can replace, remove or write it),
// writes MARKER once it holds the file, and lets go after SECONDS.  For the Windows
// end-to-end test of held files (tools/windows-test.sh).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: hold_file FILE SECONDS MARKER\n", stderr);
    return 2;
  }
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  const HANDLE marker =
      CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  constexpr DWORD kMillisecondsPerSecond = 1000;
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * kMillisecondsPerSecond);
  CloseHandle(file);
  return 0;
}
