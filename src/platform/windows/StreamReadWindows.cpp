#include <io.h>

#include <vector>

#include "platform/StreamRead.h"
#include "platform/windows/System.h"
#include "platform/windows/WideText.h"

// Windows: fd is a C runtime descriptor; its system handle is read with ReadFile until the
// end (a closed pipe's ERROR_BROKEN_PIPE is its end).  A pipe that stays silent is watched
// with PeekNamedPipe so the caller can be told; a console is simply read.
namespace platform {
namespace {

constexpr DWORD kPollMs = 50;

// Waits until the pipe has bytes or is closed.
void WaitForPipe(HANDLE pipe, bool& told, const std::function<void()>& waiting) {
  DWORD waited = 0;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0) return;
    Sleep(kPollMs);
    waited += kPollMs;
    if (!told && waited >= static_cast<DWORD>(kQuietInputNoticeMs)) {
      told = true;
      if (waiting) waiting();
    }
  }
}

}  // namespace

StreamRead ReadToEnd(int fd, bool ordinary_file, std::size_t size_hint_bytes, std::size_t limit_bytes,
                     const std::function<void()>& waiting) {
  StreamRead result;
  if (ordinary_file && size_hint_bytes > limit_bytes) {
    result.too_large = true;
    return result;
  }
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    result.failure = Status::Failure("Bad file descriptor");
    return result;
  }
  const bool pipe = GetFileType(handle) == FILE_TYPE_PIPE;
  std::vector<std::uint8_t> bytes;
  if (ordinary_file) bytes.reserve(size_hint_bytes);
  std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
  bool told = false;
  for (;;) {
    if (pipe) WaitForPipe(handle, told, waiting);
    DWORD got = 0;
    if (!ReadFile(handle, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      result.failure = Status::Failure(windows::ErrorText(error));
      return result;
    }
    if (got == 0) break;
    if (bytes.size() + got > limit_bytes) {
      result.too_large = true;
      return result;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  result.bytes = FileBuffer(std::move(bytes));
  return result;
}

}  // namespace platform
