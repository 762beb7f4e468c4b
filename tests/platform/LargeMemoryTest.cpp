// Memory for large arrays: below the large size it is the heap's, from it on a piece of its
// own aligned to a large page; every byte asked for is there to write and read back, room no
// system has is refused with std::bad_alloc, and a vector through the allocator keeps its
// elements as it grows past the large size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "platform/LargeMemory.h"

namespace {

using platform::kLargeFromBytes;
using platform::kLargePageBytes;

std::uintptr_t Address(const void* memory) { return reinterpret_cast<std::uintptr_t>(memory); }

// Writes a mark into every 4 KiB page of the piece and its last byte, then reads them back.
void ExpectWholeRoom(std::uint8_t* memory, std::size_t bytes) {
  constexpr std::size_t kStride = 4096;
  for (std::size_t at = 0; at < bytes; at += kStride) memory[at] = static_cast<std::uint8_t>(at / kStride);
  memory[bytes - 1] = 0xA5;
  for (std::size_t at = 0; at + 1 < bytes; at += kStride)
    ASSERT_EQ(memory[at], static_cast<std::uint8_t>(at / kStride)) << "at " << at;
  EXPECT_EQ(memory[bytes - 1], 0xA5);
}

TEST(LargeMemory, EverySizeIsWholeAndLargeOnesAreAligned) {
  const struct {
    std::size_t bytes;
    bool large;
  } cases[] = {
      {1, false},
      {4096, false},
      {kLargeFromBytes - 1, false},
      {kLargeFromBytes, true},
      {kLargeFromBytes + 1, true},
      {3 * kLargePageBytes + 12345, true},
      {std::size_t{96} << 20, true},  // the kept lines of a million-line batch
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto* memory = static_cast<std::uint8_t*>(platform::AllocateLarge(c.bytes));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Address(memory) % alignof(std::max_align_t), 0U);
    if (c.large) {
      EXPECT_EQ(Address(memory) % kLargePageBytes, 0U);
    }
    ExpectWholeRoom(memory, c.bytes);
    platform::FreeLarge(memory, c.bytes);
  }
}

TEST(LargeMemory, ZeroBytesAndNullAreHarmless) {
  void* memory = platform::AllocateLarge(0);
  EXPECT_NE(memory, nullptr);
  platform::FreeLarge(memory, 0);
  platform::FreeLarge(nullptr, 0);
  platform::FreeLarge(nullptr, kLargeFromBytes);
}

TEST(LargeMemory, RoomNoSystemHasIsRefused) {
  for (const std::size_t bytes :
       {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - kLargePageBytes,
        std::numeric_limits<std::size_t>::max() / 2}) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(static_cast<void>(platform::AllocateLarge(bytes)), std::bad_alloc);
  }
  // A count whose bytes do not fit a size.
  platform::LargeAllocator<std::uint64_t> allocator;
  EXPECT_THROW(static_cast<void>(allocator.allocate(std::numeric_limits<std::size_t>::max() / 4)),
               std::bad_array_new_length);
}

TEST(LargeMemory, VectorKeepsItsElementsAsItGrowsLarge) {
  platform::LargeVector<std::uint64_t> values;
  constexpr std::size_t kCount = 3 * kLargeFromBytes / sizeof(std::uint64_t) + 7;
  for (std::size_t k = 0; k < kCount; ++k) values.push_back(k * 0x9E3779B97F4A7C15U);
  EXPECT_EQ(Address(values.data()) % kLargePageBytes, 0U);
  for (std::size_t k = 0; k < kCount; ++k) ASSERT_EQ(values[k], k * 0x9E3779B97F4A7C15U) << k;
  // Moved and copied between vectors of the same allocator, and shrunk back to the heap.
  platform::LargeVector<std::uint64_t> moved = std::move(values);
  platform::LargeVector<std::uint64_t> copied = moved;
  EXPECT_EQ(copied, moved);
  copied.resize(3);
  copied.shrink_to_fit();
  EXPECT_EQ(copied[2], 2 * 0x9E3779B97F4A7C15U);
}

}  // namespace
