#include <cstdint>

#include "platform/LargeMemory.h"
#include "platform/LargePages.h"
#include "platform/windows/System.h"

// Windows: large pages need a privilege a user seldom has, so the pages stay small; the
// alignment is kept by reserving one large page more than asked and committing the aligned
// part, the reservation released whole through its base.
namespace platform {

void* MapLargePages(std::size_t bytes) noexcept {
  const std::size_t spare = kLargePageBytes;
  if (bytes > static_cast<std::size_t>(-1) - spare) return nullptr;
  void* reserved = VirtualAlloc(nullptr, bytes + spare, MEM_RESERVE, PAGE_NOACCESS);
  if (reserved == nullptr) return nullptr;
  auto* const base = static_cast<std::uint8_t*>(reserved);
  const std::size_t before =
      (kLargePageBytes - reinterpret_cast<std::uintptr_t>(base) % kLargePageBytes) % kLargePageBytes;
  void* memory = VirtualAlloc(base + before, bytes, MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) VirtualFree(reserved, 0, MEM_RELEASE);
  return memory;
}

void UnmapLargePages(void* memory, std::size_t /*bytes*/) noexcept {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(memory, &region, sizeof(region)) != 0) VirtualFree(region.AllocationBase, 0, MEM_RELEASE);
}

}  // namespace platform
