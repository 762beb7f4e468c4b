#include "common/ByteCount.h"

#include <cstdint>
#include <cstring>

namespace bytecount {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101U;  // 1 in each byte
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FU;    // the low seven bits of each byte
constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFU;
constexpr std::uint64_t kEveryLane = 0x0001000100010001U;  // 1 in each 16-bit lane
constexpr int kTopLaneShift = 48;
// Words whose counts one byte lane holds (at most 255) before the lanes are summed.
constexpr std::size_t kWordsPerSum = 255;

// 1 in each byte of word that is zero, else 0.  Exact: the sum of a byte's low seven bits
// and 0x7F carries into its own top bit and never into the next byte.
std::uint64_t ZeroBytes(std::uint64_t word) {
  const std::uint64_t nonzero = (((word & kLowBits) + kLowBits) | word) & ~kLowBits;
  return ((~nonzero) & ~kLowBits) >> 7;
}

// The sum of the eight byte lanes of counts.
std::size_t SumLanes(std::uint64_t counts) {
  const std::uint64_t pairs = (counts & kEvenBytes) + ((counts >> 8) & kEvenBytes);  // 16-bit lanes
  return static_cast<std::size_t>((pairs * kEveryLane) >> kTopLaneShift);
}

}  // namespace

std::size_t Count(std::string_view text, char byte) {
  const std::uint64_t pattern = kEveryByte * static_cast<unsigned char>(byte);
  const char* at = text.data();
  std::size_t left = text.size();
  std::size_t count = 0;
  while (left >= sizeof(std::uint64_t)) {
    std::uint64_t lanes = 0;
    for (std::size_t w = 0; w < kWordsPerSum && left >= sizeof(std::uint64_t); ++w) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, sizeof(word));
      lanes += ZeroBytes(word ^ pattern);
      at += sizeof(word);
      left -= sizeof(word);
    }
    count += SumLanes(lanes);
  }
  for (; left > 0; ++at, --left) count += *at == byte ? 1 : 0;
  return count;
}

}  // namespace bytecount
