#include "driver/KeptLines.h"

#include <limits>
#include <new>

namespace basMain {

std::span<StoredLine> KeptLines::Resize(std::size_t count) {
  if (count > capacity_) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(StoredLine)) throw std::bad_alloc();
    lines_.reset();  // the old room goes first, so that the two are never held at once
    capacity_ = 0;
    // Fresh pages from the system, touched first where each line is computed.
    lines_.reset(static_cast<StoredLine*>(::operator new(count * sizeof(StoredLine))));
    capacity_ = count;
  }
  return {lines_.get(), count};
}

}  // namespace basMain
