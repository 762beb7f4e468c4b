#pragma once
// Memory for a batch's large arrays (the kept lines, the parsed lines, the name table),
// taken from the system in pieces aligned to 2 MiB that it may back with 2 MiB pages: the
// first touch of 2 MiB of fresh memory then costs one page fault instead of 512.  Smaller
// arrays come from the heap as usual.  Nothing is filled here: callers write before reading.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace platform {

// The size of a large page (x86-64 and arm64 Linux), and the alignment of every large piece.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
// From this size on, a piece is mapped by itself: below it, rounding up to a whole large
// page would waste more than half of it.
inline constexpr std::size_t kLargeFromBytes = kLargePageBytes;

// bytes of memory: at kLargeFromBytes and more, a mapping of its own aligned to
// kLargePageBytes (advised for large pages where the system has them); below, from the heap
// (operator new, aligned for any type).  Throws std::bad_alloc when there is no room.
void* AllocateLarge(std::size_t bytes);
// Gives back what AllocateLarge gave for the same bytes; null is ignored.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

// A standard allocator through AllocateLarge, for containers that may grow large.  Every
// instance is interchangeable with every other.
template <typename T>
class LargeAllocator {
 public:
  static_assert(alignof(T) <= alignof(std::max_align_t), "the heap's alignment is the most given");
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  explicit(false) LargeAllocator(const LargeAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t n) noexcept { FreeLarge(memory, n * sizeof(T)); }

  template <typename U>
  bool operator==(const LargeAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

// A vector that takes its room through LargeAllocator.
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace platform
