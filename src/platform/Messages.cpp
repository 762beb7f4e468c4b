#include "platform/Messages.h"

#include <cstdio>
#include <utility>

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
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

ScopedMessageSink::ScopedMessageSink(MessageSink sink) : previous_(std::move(CurrentSink())) {
  CurrentSink() = std::move(sink);
}

ScopedMessageSink::~ScopedMessageSink() { CurrentSink() = std::move(previous_); }

}  // namespace platform
