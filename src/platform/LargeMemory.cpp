#include "platform/LargeMemory.h"

#include "platform/LargePages.h"

namespace platform {
namespace {

// bytes rounded up to whole large pages; 0 when that does not fit a size.
std::size_t WholeLargePages(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(-1) - (kLargePageBytes - 1)) return 0;
  return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeFromBytes) return ::operator new(bytes);
  const std::size_t mapped = WholeLargePages(bytes);
  void* memory = mapped != 0 ? MapLargePages(mapped) : nullptr;
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < kLargeFromBytes) {
    ::operator delete(memory);
    return;
  }
  UnmapLargePages(memory, WholeLargePages(bytes));
}

}  // namespace platform
