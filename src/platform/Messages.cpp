#include "platform/Messages.h"

#include <cstdio>
#include <utility>

#include "platform/StatusLine.h"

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
  line.reserve(title.size() + text.size() + 2);
  line.append(title).append(": ").append(text);
  WriteErrorLine(line);
}

ScopedMessageSink::ScopedMessageSink(MessageSink sink) : previous_(std::move(CurrentSink())) {
  CurrentSink() = std::move(sink);
}

ScopedMessageSink::~ScopedMessageSink() { CurrentSink() = std::move(previous_); }

}  // namespace platform
