#include <io.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/StandardStream.h"
#include "platform/Utf8.h"
#include "platform/windows/System.h"

// Windows: a console is written in UTF-16 (its code page would garble UTF-8); anything else
// gets the bytes as they are.
namespace platform {
namespace {

// UTF-16 units a WriteConsoleW call is given at most: older consoles refuse a call's text
// beyond a 64 KiB buffer.
constexpr std::size_t kConsolePieceUnits = 8192;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetConsoleMode(handle, &mode) == 0) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
  }
  if (std::fflush(stream) != 0) return false;  // what went through the stream before comes first
  const std::u16string wide = utf8::ToUtf16(text);
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t units = std::min(wide.size() - at, kConsolePieceUnits);
    // A pair of surrogates stays in one piece.
    if (units > 1 && at + units < wide.size() && IsHighSurrogate(wide[at + units - 1])) --units;
    DWORD written = 0;
    if (WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(units), &written, nullptr) == 0 ||
        written == 0) {
      errno = EIO;
      return false;
    }
    at += written;
  }
  return true;
}

}  // namespace platform
