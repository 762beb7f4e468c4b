#pragma once
// The system's side of LargeMemory (LargeMemoryMapping.cpp; on Windows,
// windows/LargeMemoryMappingWindows.cpp): whole large pages of fresh memory.

#include <cstddef>

namespace platform {

// bytes (a multiple of kLargePageBytes) of zeroed memory aligned to kLargePageBytes; null
// when the system has no room.
void* MapLargePages(std::size_t bytes) noexcept;
// Gives back what MapLargePages gave for the same bytes.
void UnmapLargePages(void* memory, std::size_t bytes) noexcept;

}  // namespace platform
