#include "driver/KeptLines.h"

namespace basMain {

std::span<StoredLine> KeptLines::Resize(std::size_t count) {
  if (count > lines_.get_deleter().count) {
    // The old room goes first, so that the two are never held at once.
    lines_.reset();
    lines_.get_deleter().count = 0;
    // Fresh pages from the system, touched first where each line is computed.
    StoredLine* room = platform::LargeAllocator<StoredLine>().allocate(count);
    lines_ = std::unique_ptr<StoredLine[], Free>(room, Free{count});
  }
  return {lines_.get(), count};
}

}  // namespace basMain
