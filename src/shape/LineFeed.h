#pragma once
// One-part polylines given one at a time, for a write that puts them after the records a
// main file and its index hold without holding them (clsMainFile::FileWriteWith,
// clsIndexFile::FileWriteWith): a batch of millions of lines goes to the files in one pass
// over a small buffer.  A write may ask for the same line more than once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/MapPoint.h"

namespace shape {

class LineFeed {
 public:
  virtual ~LineFeed() = default;
  virtual std::size_t LineCount() const = 0;
  // The vertices of line k (from 0), in order; valid until the next call.
  virtual std::span<const MapPoint> LinePoints(std::size_t k) const = 0;
};

// Content length in 16-bit words of a one-part polyline (or, closed by one more point, a
// polygon) of n points; nothing when it does not fit the 32 bits a record header gives it.
std::optional<std::int32_t> OnePartLineWords(std::size_t n, bool polygon);

}  // namespace shape
