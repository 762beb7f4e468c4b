// make_junction LINK TARGET: makes the folder LINK a junction (a mount-point reparse point)
// to the folder TARGET, as `mklink /J` does, for the Windows end-to-end test of reparse
// points below the data folder (tools/windows-test.sh).  Exit 0 when LINK is a junction
// afterwards, 77 when the system cannot make one (Wine 8 answers FSCTL_SET_REPARSE_POINT
// with ERROR_NOT_SUPPORTED), 1 on any other failure.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kUnsupported = 77;  // the test scripts' "skipped" status

// REPARSE_DATA_BUFFER's mount-point form (the SDK declares it in a kernel header only).
struct MountPointHeader {
  DWORD tag;
  WORD data_length;  // the bytes after this header's first 8
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
constexpr std::size_t kTagAndLengthBytes = 8;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: make_junction LINK TARGET\n", stderr);
    return 2;
  }
  if (CreateDirectoryW(argv[1], nullptr) == 0) {
    std::fprintf(stderr, "make_junction: cannot create the folder (error %lu)\n", GetLastError());
    return 1;
  }
  const HANDLE link = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (link == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "make_junction: cannot open the folder (error %lu)\n", GetLastError());
    return 1;
  }
  // The substitute name is the NT path of the target; the print name is empty.
  const std::wstring substitute = std::wstring(L"\\??\\") + argv[2];
  const std::size_t name_bytes = (substitute.size() + 1) * sizeof(wchar_t);
  std::vector<std::byte> buffer(sizeof(MountPointHeader) + name_bytes + sizeof(wchar_t));
  MountPointHeader header{};
  header.tag = IO_REPARSE_TAG_MOUNT_POINT;
  header.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  header.print_offset = static_cast<WORD>(name_bytes);
  header.data_length = static_cast<WORD>(buffer.size() - kTagAndLengthBytes);
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.c_str(), name_bytes);
  DWORD returned = 0;
  const BOOL set = DeviceIoControl(link, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(link);
  const DWORD attributes = GetFileAttributesW(argv[1]);
  if (set != 0 && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return 0;
  RemoveDirectoryW(argv[1]);
  if (set == 0 && (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)) {
    std::fprintf(stderr, "make_junction: this system makes no junctions (error %lu)\n", error);
    return kUnsupported;
  }
  std::fprintf(stderr, "make_junction: the folder is no junction afterwards (error %lu)\n", error);
  return 1;
}
