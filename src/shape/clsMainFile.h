#pragma once
// The record store of a main file (.shp), held whole in memory: its header, one record
// header per feature and the shapes themselves (null shapes included), with the operations
// that add, replace and delete shapes, recompute the bounding box and write the file back
// whole.  Which records a file holds is decided by MainFileReader.h; their bytes are turned
// into fields and back by ShapeCodec.h.
//
// Storage is pooled so that a layer of a million records loads in little more than its
// size on disk: every record is one small fixed-size entry, and the part starts and the
// vertices of all polylines and polygons live in two shared vectors, each record holding
// its ranges.  The record classes of ShapeRecords.h are offered as views onto that.  A
// record read and not changed is written back byte for byte: its record number, content
// length and padding as read, a polygon's stored last point included.
//
// Errors: every public operation catches its own failures and reports them through its
// result (false or 0); LastError() then says why, naming the file (ReportPath), the record
// (from 1) and the byte offset (from the start of the file) where that applies.  The reason
// is cleared at the start of each operation that changes or loads the object.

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
  // Loads the file at the stored path, replacing whatever was held.  A damaged file, a
  // shape type the engine does not hold, or an index (.shx beside it) that disagrees with
  // it is refused with a reason (see MainFileReader.h).
  bool FileRead();
  // For looking only (layerdump): loads the records before the first damaged one and
  // returns true; LastError() then holds the warning (empty when nothing was left out).
  // What FileRead refuses for its header alone (file code, shape type) fails here too.
  bool FileReadUpToDamage();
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
  // Recomputes the header's Xmin, Ymin, Xmax, Ymax from the records, null shapes left
  // out.  Never throws.  False with a reason, and the box set to zeros, when there are no
  // records (an empty layer); false with a reason, the header untouched, when nothing was
  // read or a record is of another kind than the header's shape type asks for.  A layer
  // of null shapes only gets the box zeros (true); one of shape type 0 with records keeps
  // the old answer 0, 0, -1, -1.
  bool GetBound();

  // Why the last operation failed (or, after FileReadUpToDamage, what it left out).
  const std::string& LastError() const { return last_error_; }
  // The path reasons name (the layer's own, while the object works on a copy); the bound
  // path when none was set.
  void SetReportPath(const std::string& path) { report_path_ = path; }

  // Record headers held (0 when nothing loaded).
  std::int32_t RecordCount() const { return static_cast<std::int32_t>(entries_.size()); }
  // Shape records held, null shapes included: every record has one.
  std::int32_t ShapeRecordCount() const { return RecordCount(); }
  // True for a record of shape type 0 (position from 1).
  bool IsNull(std::int32_t index) const;

  // Undo of an add: removes the last record and its FileLength share; nothing renumbered.
  bool DropLast();
  // One record with its header and the file's FileLength, to put back after a refused edit.
  std::optional<RecordSnapshot> Snapshot(std::int32_t index) const;
  // Puts a record taken by Snapshot back at the same position (from 1), with the
  // FileLength of that moment.  False when the position is out of range.
  bool Restore(std::int32_t index, const RecordSnapshot& saved);

  // Read access by position from 1: null or nullopt out of range or for a record of
  // another kind (a null shape has neither).  Views returned by LineRecord are valid until the object next changes.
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
  // tells which), or kNullShape for a null shape.
  using ShapeRef = std::uint32_t;
  static constexpr ShapeRef kNullShape = 0xFFFFFFFFu;
  static constexpr ShapeRef kLineBit = 0x80000000u;
  struct Entry {
    clsMainRecordHeader header;
    ShapeRef shape = kNullShape;
    std::uint32_t tail_begin = 0;  // padding bytes in tail_pool_ (records as read)
    std::uint32_t tail_bytes = 0;
    bool as_read = false;          // read from the file and not changed since
  };
  // Sizes to roll back to when an add or edit fails half-way (allocation failure).
  struct Mark {
    std::size_t entries, points, lines, part_pool, point_pool, garbage_parts, garbage_points;
  };

  void Clear();
  bool Loaded() const { return header_.has_value(); }
  bool Read(int mode);
  void StoreRecords(platform::FileBuffer& buffer, const std::vector<std::size_t>& record_at, std::size_t parts,
                    std::size_t points, std::size_t tail);
  std::string ReportPath() const { return report_path_.empty() ? sFilePath : report_path_; }
  // Sets the reason (prefixed with the report path) and returns 0.
  std::int32_t Fail(const std::string& what);
  std::int32_t EditPointChecked(const MapPoint& vemoPoint, std::int32_t vlngEditIndex);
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
  std::vector<std::uint8_t> tail_pool_;      // padding of records as read; never grows after
  std::string last_error_;
  std::string report_path_;
};

// A copy of one record as Snapshot took it.
class clsMainFile::RecordSnapshot {
 private:
  friend class clsMainFile;
  clsMainRecordHeader header_;
  bool is_line_ = false;
  bool has_shape_ = false;  // false: a null shape
  std::uint32_t tail_begin_ = 0;
  std::uint32_t tail_bytes_ = 0;
  bool as_read_ = false;
  clsMainRecordPoint point_;
  LineSlot line_;
  std::vector<std::int32_t> parts_;
  std::vector<clsPoint> points_;
  std::int32_t file_length_ = 0;
};
