#pragma once
// Room for what a batch's lines store (StoredLine), in memory that is not filled first:
// every slot is written by the thread that computes its line before anything reads it, so a
// fill beforehand would touch each page twice, the first time on one core.  Grows to the
// largest batch it is given and keeps that room for the next.

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

#include "driver/LineRows.h"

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
    void operator()(StoredLine* lines) const { ::operator delete(lines); }
  };
  std::unique_ptr<StoredLine[], Free> lines_;
  std::size_t capacity_ = 0;
};

}  // namespace basMain
