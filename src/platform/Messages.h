#pragma once
// Messages to the user.  The program has no desktop: a message is one UTF-8 line
// "title: text" on standard error, and the run goes on at once.  Tests install a sink to
// see exactly which messages were shown.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class MessageIcon { kNone, kExclamation };

struct Message {
  std::string text;
  std::string title;
  MessageIcon icon = MessageIcon::kNone;
};

void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon = MessageIcon::kNone);

using MessageSink = std::function<void(const Message&)>;

// Routes messages to sink for the lifetime of this object instead of standard error.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink sink);
  ~ScopedMessageSink();
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

 private:
  MessageSink previous_;
};

}  // namespace platform
