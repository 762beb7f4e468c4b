#pragma once
// Byte offsets and sizes of the main file's records, and the shape type codes, as the
// format lays them out.  Lengths in 16-bit words are named *Words.

#include <cstddef>
#include <cstdint>

#include "shape/clsMainFileHeader.h"

namespace shape::layout {

using shape::kFileHeaderBytes;
using shape::kFileHeaderWords;

// File header: the format's magic number (bytes 0-3, big-endian) and version (bytes 28-31).
inline constexpr std::int32_t kFileCode = 9994;
inline constexpr std::int32_t kFileVersion = 1000;
// Where the file code and the shape type (little-endian) stand in the header, bytes.
inline constexpr std::size_t kFileCodeAt = 0;
inline constexpr std::size_t kShapeTypeAt = 32;

inline constexpr std::int32_t kShapePoint = 1;
inline constexpr std::int32_t kShapePolyline = 3;
inline constexpr std::int32_t kShapePolygon = 5;

// Record header: both big-endian.
inline constexpr std::size_t kRecordHeaderBytes = 8;
inline constexpr std::size_t kRecordNoAt = 0;
inline constexpr std::size_t kDataLengthAt = 4;
inline constexpr std::int32_t kRecordHeaderWords = 4;

// Point content, little-endian.
inline constexpr std::size_t kPointContentBytes = 20;
inline constexpr std::size_t kPointShapeTypeAt = 0;
inline constexpr std::size_t kPointXAt = 4;
inline constexpr std::size_t kPointYAt = 12;
inline constexpr std::int32_t kPointContentWords = 10;

// Polyline and polygon content, little-endian: the fixed part, then the part starts,
// then the points (X then Y).
inline constexpr std::size_t kLineFixedBytes = 44;
inline constexpr std::size_t kLineShapeTypeAt = 0;
inline constexpr std::size_t kLineXminAt = 4;
inline constexpr std::size_t kLineYminAt = 12;
inline constexpr std::size_t kLineXmaxAt = 20;
inline constexpr std::size_t kLineYmaxAt = 28;
inline constexpr std::size_t kLineNumPartsAt = 36;
inline constexpr std::size_t kLineNumPointsAt = 40;
inline constexpr std::size_t kPartStartBytes = 4;
inline constexpr std::size_t kPointBytes = 16;
inline constexpr std::size_t kPointYOffset = 8;  // Y after X within one point
inline constexpr std::int32_t kLineFixedWords = 22;
inline constexpr std::int32_t kPartStartWords = 2;
inline constexpr std::int32_t kPointWords = 8;

// Index entry: both big-endian.
inline constexpr std::size_t kIndexEntryBytes = 8;
inline constexpr std::size_t kIndexOffsetAt = 0;
inline constexpr std::size_t kIndexDataLengthAt = 4;
inline constexpr std::int32_t kIndexEntryWords = 4;

}  // namespace shape::layout
