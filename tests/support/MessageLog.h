#pragma once
// Collects the messages shown while it lives.

#include <vector>

#include "platform/Messages.h"

namespace test::support {

class MessageLog {
 public:
  MessageLog() : sink_([this](const platform::Message& m) { messages.push_back(m); }) {}
  std::vector<platform::Message> messages;

 private:
  platform::ScopedMessageSink sink_;
};

}  // namespace test::support
