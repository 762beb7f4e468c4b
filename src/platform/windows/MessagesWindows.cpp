/*
 * Sends a message to the sink a live ScopedMessageSink installed; with none, writes "title: text"
 * to standard error, as UTF-16 on a console and as UTF-8 bytes when redirected. Each scoped sink
 * restores the one it replaced.
 */
#include <cstdio>
#include <utility>

#include "platform/Messages.h"
#include "platform/windows/System.h"
#include "platform/windows/WideText.h"

// Windows: a console shows UTF-16 (WriteConsoleW), whatever its code page; a redirected
// standard error gets the UTF-8 bytes, as on POSIX.
namespace platform {
namespace {

MessageSink& CurrentSink() {
  static MessageSink sink;
  return sink;
}

}  // namespace

void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) {
  if (const MessageSink& sink = CurrentSink()) {
    sink(Message{std::string(text), std::string(title), icon});
    return;
  }
  std::string line;
  line.reserve(title.size() + text.size() + 3);
  line.append(title).append(": ").append(text).push_back('\n');
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle; stderr is flushed first so earlier buffered
  // output appears before this line.
  if (error != INVALID_HANDLE_VALUE && error != nullptr && GetConsoleMode(error, &mode)) {
    std::fflush(stderr);
    const std::wstring wide = windows::Widen(line);
    DWORD written = 0;
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Moving out the current sink saves it here for the destructor to move back, so nested scopes
// unwind in order.
ScopedMessageSink::ScopedMessageSink(MessageSink sink) : previous_(std::move(CurrentSink())) {
  CurrentSink() = std::move(sink);
}

ScopedMessageSink::~ScopedMessageSink() { CurrentSink() = std::move(previous_); }

}  // namespace platform
