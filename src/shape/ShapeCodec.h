#pragma once
// The record codec of the main file: one record's bytes to its fields and back.  It keeps
// nothing and decides nothing about storage; the reader (MainFileReader.h) finds the
// records and the store (clsMainFile) keeps them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "shape/ShapeRecords.h"

namespace shape::codec {

enum class Kind { kNull, kPoint, kLine };

// One record as found in the bytes: its header, its kind, the fields of that kind, where
// its part starts and points lie.
struct DecodedRecord {
  clsMainRecordHeader header;
  Kind kind = Kind::kNull;
  std::int32_t shape_type = 0;
  double X = 0.0, Y = 0.0;                                // kPoint
  double Xmin = 0.0, Ymin = 0.0, Xmax = 0.0, Ymax = 0.0;  // kLine
  std::int32_t parts = 0, points = 0;                     // kLine
  const std::uint8_t* part_starts = nullptr;              // kLine: parts × 4 bytes
  const std::uint8_t* vertices = nullptr;                 // kLine: points × 16 bytes

  std::int32_t PartStart(std::int32_t i) const;
};

// Decodes the record whose 8-byte header starts at `at` in `file` (the whole main file),
// for a layer of shape type `layer_type` (0, 1, 3 or 5).  Empty on success; otherwise
// why the record is damaged, as "at byte N: ..." without the record number.
std::string DecodeRecord(std::span<const std::uint8_t> file, std::size_t at, std::int32_t layer_type,
                         DecodedRecord& out);

// Bytes of a record (header included) of each kind, from the counts it is written with.
std::size_t NullRecordBytes();
std::size_t PointRecordBytes();

// Writers: each writes at w and returns the position after what it wrote.
std::uint8_t* EncodeRecordHeader(std::uint8_t* w, const clsMainRecordHeader& header);
std::uint8_t* EncodeNull(std::uint8_t* w, std::int32_t shape_type);
std::uint8_t* EncodePoint(std::uint8_t* w, const clsMainRecordPoint& point);
// The fixed part of a polyline or polygon: shape type, box in file order, counts.
std::uint8_t* EncodeLineFixed(std::uint8_t* w, std::int32_t shape_type, double xmin, double ymin, double xmax,
                              double ymax, std::int32_t parts, std::int32_t points);
std::uint8_t* EncodePartStart(std::uint8_t* w, std::int32_t start);
std::uint8_t* EncodeVertex(std::uint8_t* w, const clsPoint& p);

}  // namespace shape::codec
