#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Spool.h"
#include "platform/windows/System.h"
#include "platform/windows/WideText.h"

// Windows: a file in the user's temporary folder that the system deletes when its last
// handle closes (FILE_FLAG_DELETE_ON_CLOSE), shared with no other opener; the descriptor
// functions of the C runtime then read and write it as on POSIX.
namespace platform {
namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

SpoolCreation Spool::Create() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    return {std::nullopt,
            Status::Failure("cannot find the temporary folder: " + windows::ErrorText(GetLastError()))};
  }
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(folder, L"spl", 0, name) == 0) {
    const DWORD error = GetLastError();
    return {std::nullopt, Status::InFile(windows::ProgramPath(folder), windows::ErrorText(error))};
  }
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    SpoolCreation failed{std::nullopt, Status::InFile(windows::ProgramPath(name), windows::ErrorText(error))};
    DeleteFileW(name);
    return failed;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    const int error = errno;
    SpoolCreation failed{std::nullopt, Status::InFile(windows::ProgramPath(name), Reason(error))};
    CloseHandle(handle);
    return failed;
  }
  return {Spool(fd), {}};
}

bool Spool::Fail(int error) {
  last_error_ = Status::Failure(Reason(error));
  return false;
}

void Spool::CloseDescriptor(int fd) { _close(fd); }

bool Spool::Write(std::span<const std::uint8_t> bytes) {
  // _write takes an unsigned int count: the bytes go in pieces the type holds.
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  ClearError();
  while (!bytes.empty()) {
    const unsigned count = static_cast<unsigned>(std::min(bytes.size(), kMostAtOnce));
    const int written = _write(fd_, bytes.data(), count);
    if (written <= 0) return Fail(written < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool Spool::Rewind() {
  ClearError();
  return _lseeki64(fd_, 0, SEEK_SET) == 0 || Fail(errno);
}

std::size_t Spool::Read(std::span<std::uint8_t> out) {
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  ClearError();
  const int got = _read(fd_, out.data(), static_cast<unsigned>(std::min(out.size(), kMostAtOnce)));
  if (got >= 0) return static_cast<std::size_t>(got);
  Fail(errno);
  return 0;
}

}  // namespace platform
