/*
 * Gathers writes in a fixed buffer and hands them to the sink in order; a failed hand-over sticks
 * in ok_, so every later call reports it.
 */
#include "platform/BufferedSink.h"

#include <algorithm>
#include <cstring>

namespace platform {

BufferedSink::BufferedSink(ByteSink& sink, std::size_t capacity_bytes)
    : sink_(sink), buffer_(std::max<std::size_t>(capacity_bytes, 1)) {}

bool BufferedSink::Append(std::span<const std::uint8_t> bytes, std::size_t direct_from_bytes) {
  // Flushes first so the direct bytes follow the buffered ones.
  if (bytes.size() >= direct_from_bytes) return Flush() && sink_.Put(bytes);
  while (!bytes.empty()) {
    if (used_ == buffer_.size() && !Flush()) return false;
    const std::size_t piece = std::min(buffer_.size() - used_, bytes.size());
    std::memcpy(buffer_.data() + used_, bytes.data(), piece);
    used_ += piece;
    bytes = bytes.subspan(piece);
  }
  return ok_;
}

bool BufferedSink::Flush() {
  if (used_ == 0) return ok_;
  // Once failed, Put is not called again; used_ is still reset so Room keeps working.
  ok_ = ok_ && sink_.Put({buffer_.data(), used_});
  used_ = 0;
  return ok_;
}

}  // namespace platform
