#pragma once
// The one buffered writer of the layer files (.shp, .shx, .dbf): small pieces are gathered
// in a buffer that goes to the sink when full, and a long run of bytes already in memory
// (records as read, in a mapped file) goes to the sink directly, so a file of any size is
// written through a buffer of a fixed size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {

class BufferedSink {
 public:
  // capacity_bytes: the buffer's size (at least 1); the writers size it to the file they
  // expect, as fresh memory costs more than the write of a few records.
  BufferedSink(ByteSink& sink, std::size_t capacity_bytes);

  std::size_t Capacity() const { return buffer_.size(); }
  // Room for n bytes (n <= Capacity()) at the returned position, for the caller to fill;
  // null when handing the full buffer to the sink failed.
  // Inline: the writers ask for room once a point.
  std::uint8_t* Room(std::size_t n) {
    if (used_ + n > buffer_.size() && !Flush()) return nullptr;
    std::uint8_t* at = buffer_.data() + used_;
    used_ += n;
    return at;
  }
  // The bytes, in order after what is buffered: copied in, or handed to the sink as they
  // are when they are direct_from_bytes or more.
  bool Append(std::span<const std::uint8_t> bytes, std::size_t direct_from_bytes);
  // Hands what is buffered to the sink.  False once any hand-over failed: the file is then
  // not to be kept.
  bool Flush();

 private:
  ByteSink& sink_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace platform
