#pragma once
// The byte-order routines of the shape files: the header and record integers that the
// format stores big-endian are turned into values (and back) with SwapLong.  Built on the
// byte readers of common/Bytes.h, so that the engine has one byte-order mechanism and
// every 32-bit input, negative ones included, has a defined result.

#include <cstdint>

#include "common/Bytes.h"

namespace shape {

// The low 16 bits of x read as a signed 16-bit value (two's complement).
inline std::int16_t LongToInteger(std::int32_t x) {
  std::uint8_t b[4];
  bytes::WriteI32LE(b, x);
  return bytes::ReadI16LE(b);
}

// v with its two bytes exchanged.
inline std::int16_t SwapInteger(std::int16_t v) {
  std::uint8_t b[2];
  bytes::WriteI16LE(b, v);
  const std::uint8_t swapped[2] = {b[1], b[0]};
  return bytes::ReadI16LE(swapped);
}

// x with its four bytes in reverse order; its own inverse.  A big-endian field read as a
// little-endian integer becomes its value through it.
inline std::int32_t SwapLong(std::int32_t x) {
  std::uint8_t b[4];
  bytes::WriteI32LE(b, x);
  return bytes::ReadI32BE(b);
}

}  // namespace shape
