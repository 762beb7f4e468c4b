// The part of LargeMemory that talks to the system: anonymous mappings cut to an alignment
// of a large page, and advised for large pages where the system has the advice (Linux's
// transparent huge pages; elsewhere the pages stay small and the memory works the same).
#include <sys/mman.h>

#include <cstdint>

#include "platform/LargeMemory.h"
#include "platform/LargePages.h"

namespace platform {

void* MapLargePages(std::size_t bytes) noexcept {
  // Mapped one large page more than asked, then cut to the first aligned address: a mapping
  // is aligned only to the small page.
  const std::size_t spare = kLargePageBytes;
  if (bytes > static_cast<std::size_t>(-1) - spare) return nullptr;
  void* mapped = mmap(nullptr, bytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* const base = static_cast<std::uint8_t*>(mapped);
  const std::size_t before =
      (kLargePageBytes - reinterpret_cast<std::uintptr_t>(base) % kLargePageBytes) % kLargePageBytes;
  std::uint8_t* const memory = base + before;
  if (before != 0) munmap(base, before);
  if (spare - before != 0) munmap(memory + bytes, spare - before);
#ifdef MADV_HUGEPAGE
  // Advice only: without it (or where refused) the pages are small.
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

void UnmapLargePages(void* memory, std::size_t bytes) noexcept { munmap(memory, bytes); }

}  // namespace platform
