#pragma once
// Room for what a batch's lines store (StoredLine), in memory that is not filled first:
// every slot is written by the thread that computes its line before anything reads it, so a
// fill beforehand would touch each page twice, the first time on one core.  Large room is
// in large pages (platform/LargeMemory), a page fault for 2 MiB of lines rather than 4 KiB.
// Grows to the largest batch it is given and keeps that room for the next.

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

#include "driver/LineRows.h"
#include "platform/LargeMemory.h"

namespace basMain {

class KeptLines {
 public:
  // Room for count lines, each unset until written; what was kept before is dropped.
  // Throws std::bad_alloc when there is no room.
  std::span<StoredLine> Resize(std::size_t count);

 private:
  // Slots are assigned without a constructor run first, which these allow.
  static_assert(std::is_trivially_copyable_v<StoredLine> && std::is_trivially_destructible_v<StoredLine>);
  struct Free {
    Free() noexcept : count(0) {}
    explicit Free(std::size_t lines) noexcept : count(lines) {}
    std::size_t count;  // the room's, in lines
    void operator()(StoredLine* lines) const {
      platform::LargeAllocator<StoredLine>().deallocate(lines, count);
    }
  };
  std::unique_ptr<StoredLine[], Free> lines_;
};

}  // namespace basMain
