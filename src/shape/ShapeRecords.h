#pragma once
// The record classes of the main file: the 8-byte record header and the shape contents
// (a point; a polyline or polygon).  clsMainRecordLine is a view onto the pooled storage
// of clsMainFile: its Parts and Points stay valid until the file object next changes.

#include <cstdint>
#include <span>

class clsMainRecordHeader {
 public:
  std::int32_t RecordNo = 0;
  std::int32_t DataLength = 0;  // content length in 16-bit words

  bool operator==(const clsMainRecordHeader&) const = default;
};

class clsMainRecordPoint {
 public:
  std::int32_t ShapeType = 0;
  double X = 0.0;
  double Y = 0.0;
};

class clsPoint {
 public:
  double X = 0.0;
  double Y = 0.0;

  bool operator==(const clsPoint&) const = default;
};

class clsMainRecordLine {
 public:
  std::int32_t ShapeType = 0;
  double Xmin = 0.0;
  double Xmax = 0.0;
  double Ymin = 0.0;
  double Ymax = 0.0;
  std::int32_t PartsCount = 0;
  std::int32_t PointsCount = 0;
  std::span<const std::int32_t> Parts;  // part starts, 0-based positions into Points
  std::span<const clsPoint> Points;
};
