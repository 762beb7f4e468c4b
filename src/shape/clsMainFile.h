#pragma once
// The main file (.shp) of a shape-file set, held whole in memory: its header, one record
// header per shape and the shapes themselves, with the operations that add, replace and
// delete shapes, recompute the bounding box and write the file back whole.
//
// Storage is pooled so that a layer of a million records loads in little more than its
// size on disk: every record is one small fixed-size entry, and the part starts and the
// vertices of all polylines and polygons live in two shared vectors, each record holding
// its ranges.  The record classes of ShapeRecords.h are offered as views onto that.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/MapPoint.h"
#include "common/PointCollection.h"
#include "shape/ShapeRecords.h"
#include "shape/clsMainFileHeader.h"

namespace platform {
class FileBuffer;
}

class clsMainFile {
 public:
  class RecordSnapshot;

  clsMainFile() = default;

  // Clears the object; stores sPath when it names an existing ordinary file.
  bool Init(const std::string& sPath);
  // Loads the file at the stored path, replacing whatever was held.
  bool FileRead();
  // Writes the whole file anew; the object is left unchanged.
  bool FileWrite();

  // Each returns the new record's content length in 16-bit words, or 0 for failure; a
  // failed call leaves the object exactly as it was.
  std::int32_t AddPoint(const MapPoint& vemoPoint);
  std::int32_t EditPoint(const MapPoint& vemoPoint, std::int32_t vlngEditIndex);
  std::int32_t AddLine(const PointCollection& colPoint);
  std::int32_t EditLine(const PointCollection& colPoint, std::int32_t vlngEditIndex);
  std::int32_t AddPolygon(const PointCollection& colPoint);
  std::int32_t EditPolygon(const PointCollection& colPoint, std::int32_t vlngEditIndex);
  bool Delete(std::int32_t Index);

  // The live header, or null before a successful FileRead.
  const clsMainFileHeader* FileHeader() const { return header_ ? &*header_ : nullptr; }
  // Recomputes the header's Xmin, Ymin, Xmax, Ymax from the records.  Throws
  // shape::ShapeError when there is no header, no record 1, or a record of another kind
  // than the header's shape type asks for.
  bool GetBound();

  // Record headers held (0 when nothing loaded).
  std::int32_t RecordCount() const { return static_cast<std::int32_t>(entries_.size()); }
  // Shape records held: fewer than RecordCount() for a file of another shape type.
  std::int32_t ShapeRecordCount() const { return shape_count_; }

  // Undo of an add: removes the last record and its FileLength share; nothing renumbered.
  bool DropLast();
  // One record with its header and the file's FileLength, to put back after a refused edit.
  std::optional<RecordSnapshot> Snapshot(std::int32_t index) const;
  // Puts a record taken by Snapshot back at the same position (from 1), with the
  // FileLength of that moment.  False when the position is out of range.
  bool Restore(std::int32_t index, const RecordSnapshot& saved);

  // Read access by position from 1: null or nullopt out of range or for a record of the
  // other kind.  Views returned by LineRecord are valid until the object next changes.
  const clsMainRecordHeader* RecordHeader(std::int32_t index) const;
  std::optional<clsMainRecordPoint> PointRecord(std::int32_t index) const;
  std::optional<clsMainRecordLine> LineRecord(std::int32_t index) const;

 private:
  // One polyline or polygon: counts and box as the record class has them, and its
  // ranges in the pools.
  struct LineSlot {
    double Xmin = 0.0;
    double Xmax = 0.0;
    double Ymin = 0.0;
    double Ymax = 0.0;
    std::int32_t ShapeType = 0;
    std::int32_t PartsCount = 0;
    std::int32_t PointsCount = 0;
    std::uint32_t parts_begin = 0;
    std::uint32_t parts_held = 0;
    std::uint32_t points_begin = 0;
    std::uint32_t points_held = 0;
  };
  // Which shape record belongs to an entry: an index into points_ or lines_ (the top bit
  // tells which), or kNoShape for a record read from a file of another shape type.
  using ShapeRef = std::uint32_t;
  static constexpr ShapeRef kNoShape = 0xFFFFFFFFu;
  static constexpr ShapeRef kLineBit = 0x80000000u;
  struct Entry {
    clsMainRecordHeader header;
    ShapeRef shape = kNoShape;
  };
  // Sizes to roll back to when an add or edit fails half-way (allocation failure).
  struct Mark {
    std::size_t entries, points, lines, part_pool, point_pool, garbage_parts, garbage_points;
    std::int32_t shape_count;
  };

  void Clear();
  bool Loaded() const { return header_.has_value(); }
  void ParseRecords(platform::FileBuffer& buffer);
  std::int32_t AddShapeLine(const PointCollection& colPoint, bool polygon);
  std::int32_t EditShapeLine(const PointCollection& colPoint, std::int32_t vlngEditIndex, bool polygon);
  Mark Save() const;
  void Rollback(const Mark& mark);
  void EraseShape(ShapeRef ref);
  void ReleaseRanges(const LineSlot& slot);
  void CompactPoolsIfWasteful();
  std::vector<std::uint8_t> BuildBytes() const;

  std::string sFilePath;
  std::optional<clsMainFileHeader> header_;
  std::vector<Entry> entries_;               // colRecordHeader, with each record's shape
  std::vector<clsMainRecordPoint> points_;   // shape records of kind point
  std::vector<LineSlot> lines_;              // shape records of kind polyline/polygon
  std::vector<std::int32_t> part_pool_;      // part starts of all lines_
  std::vector<clsPoint> point_pool_;         // vertices of all lines_
  std::size_t garbage_parts_ = 0;            // pool items no longer referenced
  std::size_t garbage_points_ = 0;
  std::int32_t shape_count_ = 0;             // items of colRecord
};

// A copy of one record as Snapshot took it.
class clsMainFile::RecordSnapshot {
 private:
  friend class clsMainFile;
  clsMainRecordHeader header_;
  bool is_line_ = false;
  bool has_shape_ = false;
  clsMainRecordPoint point_;
  LineSlot line_;
  std::vector<std::int32_t> parts_;
  std::vector<clsPoint> points_;
  std::int32_t file_length_ = 0;
};
