#pragma once
// The byte-order routines of the shape files: the header and record integers that the
// format stores big-endian are turned into values (and back) with SwapLong.  Written on
// unsigned arithmetic so that every 32-bit input, negative ones included, has a defined
// result.

#include <cstdint>

namespace shape {

// The low 16 bits of x read as a signed 16-bit value (two's complement).
constexpr std::int16_t LongToInteger(std::int32_t x) {
  const std::uint32_t low_bits = static_cast<std::uint32_t>(x) & 0xFFFFu;
  if ((low_bits & 0x8000u) != 0) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(low_bits & 0x7FFFu) - 32768);
  }
  return static_cast<std::int16_t>(low_bits);
}

// v with its two bytes exchanged.
constexpr std::int16_t SwapInteger(std::int16_t v) {
  const std::uint32_t bits = static_cast<std::uint16_t>(v);
  const std::uint32_t lo = bits & 0xFFu;
  const std::uint32_t hi = bits >> 8;
  const std::int16_t lo_high = LongToInteger(static_cast<std::int32_t>(lo * 256u));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo_high) | hi);
}

// x with its four bytes in reverse order; its own inverse.
constexpr std::int32_t SwapLong(std::int32_t x) {
  const std::uint32_t bits = static_cast<std::uint32_t>(x);
  const std::int16_t hi = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits >> 16));
  const std::int16_t lo = LongToInteger(static_cast<std::int32_t>(bits & 0xFFFFu));
  const std::uint32_t upper = static_cast<std::uint32_t>(static_cast<std::uint16_t>(SwapInteger(lo))) << 16;
  const std::uint32_t lower = static_cast<std::uint16_t>(SwapInteger(hi));
  return static_cast<std::int32_t>(upper | lower);
}

}  // namespace shape
