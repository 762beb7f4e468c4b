#pragma once
// Little- and big-endian integers and doubles at a byte offset, for the file formats.
// Callers check bounds before calling (offset + width <= size); these only move bytes.

#include <bit>
#include <cstdint>
#include <cstring>

namespace bytes {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

inline std::uint32_t ReadU32LE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline std::uint32_t ReadU32BE(const std::uint8_t* p) {
  return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[0]} << 24;
}
inline std::int32_t ReadI32LE(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32LE(p)); }
inline std::int32_t ReadI32BE(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32BE(p)); }
inline std::int16_t ReadI16LE(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}
inline double ReadF64LE(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  return std::bit_cast<double>(bits);
}

inline void WriteU32LE(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void WriteU32BE(std::uint8_t* p, std::uint32_t v) {
  p[3] = static_cast<std::uint8_t>(v);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[0] = static_cast<std::uint8_t>(v >> 24);
}
inline void WriteI32LE(std::uint8_t* p, std::int32_t v) { WriteU32LE(p, static_cast<std::uint32_t>(v)); }
inline void WriteI32BE(std::uint8_t* p, std::int32_t v) { WriteU32BE(p, static_cast<std::uint32_t>(v)); }
inline void WriteI16LE(std::uint8_t* p, std::int16_t v) {
  p[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v));
  p[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}
inline void WriteF64LE(std::uint8_t* p, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i, bits >>= 8) p[i] = static_cast<std::uint8_t>(bits);
}

}  // namespace bytes
