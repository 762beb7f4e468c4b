#pragma once
// Byte builders for small .shp and .shx fixtures, written independently of the engine
// (straight from the format tables) so that the tests check the engine against the format.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test::shape {

using Bytes = std::vector<std::uint8_t>;

inline void PutI32BE(Bytes& b, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(u >> shift));
}
inline void PutI32LE(Bytes& b, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift <= 24; shift += 8) b.push_back(static_cast<std::uint8_t>(u >> shift));
}
inline void PutF64LE(Bytes& b, double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int shift = 0; shift <= 56; shift += 8) b.push_back(static_cast<std::uint8_t>(u >> shift));
}

struct Box {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// A 100-byte header; FileLength is fixed later by SetFileLength when left at -1.
inline Bytes Header(std::int32_t shape_type, std::int32_t file_length_words = 50, Box box = {},
                    std::int32_t file_code = 9994, std::int32_t version = 1000) {
  Bytes b;
  PutI32BE(b, file_code);
  for (int i = 0; i < 5; ++i) PutI32BE(b, 0);
  PutI32BE(b, file_length_words);
  PutI32LE(b, version);
  PutI32LE(b, shape_type);
  for (double v : {box.xmin, box.ymin, box.xmax, box.ymax, 0.0, 0.0, 0.0, 0.0}) PutF64LE(b, v);
  return b;
}

// Sets bytes 24..27 to the file's size in 16-bit words.
inline void SetFileLength(Bytes& b) {
  const auto words = static_cast<std::uint32_t>(b.size() / 2);
  for (std::size_t i = 0; i < 4; ++i) b[24 + i] = static_cast<std::uint8_t>(words >> (24 - 8 * i));
}

inline void PointRecord(Bytes& b, std::int32_t record_no, double x, double y, std::int32_t shape_type = 1) {
  PutI32BE(b, record_no);
  PutI32BE(b, 10);
  PutI32LE(b, shape_type);
  PutF64LE(b, x);
  PutF64LE(b, y);
}

// A null shape (type 0), with optional padding inside its content length.
inline void NullRecord(Bytes& b, std::int32_t record_no, const Bytes& padding = {}) {
  PutI32BE(b, record_no);
  PutI32BE(b, static_cast<std::int32_t>(2 + padding.size() / 2));
  PutI32LE(b, 0);
  b.insert(b.end(), padding.begin(), padding.end());
}

using XY = std::pair<double, double>;

// A polyline or polygon record with the given part starts and points; the box is computed
// from the points.
inline void LineRecord(Bytes& b, std::int32_t record_no, std::int32_t shape_type,
                       const std::vector<std::int32_t>& parts, const std::vector<XY>& points) {
  Box box{points.at(0).first, points.at(0).second, points.at(0).first, points.at(0).second};
  for (const auto& [x, y] : points) {
    box.xmin = std::min(box.xmin, x), box.xmax = std::max(box.xmax, x);
    box.ymin = std::min(box.ymin, y), box.ymax = std::max(box.ymax, y);
  }
  PutI32BE(b, record_no);
  PutI32BE(b, static_cast<std::int32_t>(22 + 2 * parts.size() + 8 * points.size()));
  PutI32LE(b, shape_type);
  for (double v : {box.xmin, box.ymin, box.xmax, box.ymax}) PutF64LE(b, v);
  PutI32LE(b, static_cast<std::int32_t>(parts.size()));
  PutI32LE(b, static_cast<std::int32_t>(points.size()));
  for (std::int32_t p : parts) PutI32LE(b, p);
  for (const auto& [x, y] : points) {
    PutF64LE(b, x);
    PutF64LE(b, y);
  }
}

inline std::int32_t ReadI32BEAt(const Bytes& b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
                                   std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3));
}

}  // namespace test::shape
