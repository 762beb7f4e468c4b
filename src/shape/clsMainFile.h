#pragma once
// The record store of a main file (.shp), held whole in memory: its header, one record
// header per feature and the shapes themselves (null shapes included), with the operations
// that add, replace and delete shapes, recompute the bounding box and write the file back
// whole.  Which records a file holds is decided by MainFileReader.h; their bytes are turned
// into fields and back by ShapeCodec.h.
//
// A record read and not changed is not copied anywhere: the file stays mapped (FileBuffer)
// and the record is its place in it, found through the index's entries when the index
// agrees (no table per record at all), else through a table of offsets.  Only records
// added or changed are held apart, with the part starts and vertices of all of them in two
// shared pools in their file form.  The record classes of ShapeRecords.h are views onto
// either.  A record read and not changed is written back byte for byte: its record number,
// content length and padding as read, a polygon's stored last point included; runs of such
// records go to the new file straight from the mapping, the rest through a small reused
// buffer, so a write never builds the file in memory.  One writer (WriteRecords) lays the
// file for FileWrite and for FileWriteWith, whose fed lines it lays as AddLine would have
// held them, through the same record layer and box rule (LineBox.h).
//
// Errors: every public operation catches its own failures and reports them through its
// result (false or 0); LastError() (a platform::Status) then says why, naming the file
// (ReportPath) and, where that applies, the record (from 1) in its words and beside them.
// The reason is cleared at the start of each operation that changes or loads the object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/MapPoint.h"
#include "common/PointCollection.h"
#include "platform/FileBuffer.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "shape/LineFeed.h"
#include "shape/ShapeRecords.h"
#include "shape/clsMainFileHeader.h"

namespace platform {
class BufferedSink;
}  // namespace platform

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
  // returns true; Warning() then says what was left out (empty when nothing was).
  // What FileRead refuses for its header alone (file code, shape type) fails here too.
  bool FileReadUpToDamage();
  // Init and FileRead of bytes already read from path (shx: of the index beside it, when
  // there is one): path is bound without being looked at again.
  bool ReadBytes(const std::string& path, platform::FileBuffer shp, std::optional<platform::FileBuffer> shx);
  // After FileRead: the bytes of the index beside the file as that read found them, while
  // they agree with the file and are its records' places (until the first change); null
  // otherwise.  IndexPath() names that index ("" when the file's name has no .shp).
  const platform::FileBuffer* IndexRead() const { return index_.size() > 0 ? &index_ : nullptr; }
  std::string IndexPath() const;
  // Writes the whole file anew; the object is left unchanged.
  bool FileWrite();
  // Writes the file anew with the polylines of feed after the records held, each as
  // AddLine would have added it, without holding them.  The header's box then covers the
  // lines too (for the index to take); the records held and the header's length are
  // unchanged, so the same lines can be written again.  Polyline layers only.
  bool FileWriteWith(const shape::LineFeed& feed);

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

  // Why the last operation failed; ok() after a success.  A refused file names beside the
  // words the record and the byte of the damage (a header field, a record's header) where
  // it is in one place.  What FileReadUpToDamage left out is Warning(), no failure.
  const platform::Status& LastError() const { return last_error_; }
  // What the last FileReadUpToDamage left out, naming the file; empty otherwise.
  const std::string& Warning() const { return warning_; }
  // The path reasons name (the layer's own, while the object works on a copy); the bound
  // path when none was set.
  void SetReportPath(const std::string& path) { report_path_ = path; }
  // After FileRead: later writes go to path instead of the file read, which need not exist
  // (an edit session that read the template writes its working copy there).
  void SetWritePath(const std::string& path) { sFilePath = path; }
  // Whether a write makes the file's data durable before it takes the file's name
  // (Sync::kData, the default).  An edit session's working copies count only once its
  // commit has synced them, so the session writes them with Sync::kNone: one sync a file.
  void SetWriteSync(platform::Sync sync) { write_sync_ = sync; }
  // Placing::kScratch for the same working copies: where nothing has the name yet, the file
  // is written under it directly, without a temporary name and a rename.
  void SetWritePlacing(platform::Placing placing) { write_placing_ = placing; }

  // Record headers held (0 when nothing loaded).
  std::int32_t RecordCount() const { return static_cast<std::int32_t>(Count()); }
  // True for a record of shape type 0 (position from 1).
  bool IsNull(std::int32_t index) const;

  // Undo of an add: removes the last record and its FileLength share; nothing renumbered.
  bool DropLast();
  // One record with its header and the file's FileLength, to put back after a refused edit.
  std::optional<RecordSnapshot> Snapshot(std::int32_t index) const;
  // Puts a record taken by Snapshot back at the same position (from 1), with the
  // FileLength of that moment.  False when the position is out of range.
  bool Restore(std::int32_t index, const RecordSnapshot& saved);

  // Read access by position from 1, copies: nothing out of range or for a record of another
  // kind (a null shape has neither point nor line).  Views returned by LineRecord stay valid
  // until the object next changes.
  std::optional<clsMainRecordHeader> RecordHeader(std::int32_t index) const;
  std::optional<clsMainRecordPoint> PointRecord(std::int32_t index) const;
  std::optional<clsMainRecordLine> LineRecord(std::int32_t index) const;

 private:
  // One polyline or polygon added or changed: counts and box as the record class has
  // them, and its ranges in the pools (in items).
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
  enum class Kind : std::uint8_t { kNull, kPoint, kLine };
  // A record added or changed since the read.
  struct Changed {
    clsMainRecordHeader header;
    Kind kind = Kind::kNull;
    clsMainRecordPoint point;
    LineSlot line;
  };
  // A record: its byte offset in the file as read (with kRenumbered when its record number
  // is now its position), or kChanged and an index into changed_.
  using Ref = std::uint64_t;
  static constexpr Ref kChanged = Ref{1} << 63;
  static constexpr Ref kRenumbered = Ref{1} << 62;
  static constexpr Ref kValueMask = kRenumbered - 1;
  // Everything a record as read or changed says, in one form.
  struct View {
    clsMainRecordHeader header;
    Kind kind = Kind::kNull;
    clsMainRecordPoint point;
    clsMainRecordLine line;
  };
  // Sizes to roll back to when an add or edit fails half-way (allocation failure).
  struct Mark {
    std::size_t changed, part_pool, point_pool, garbage_parts, garbage_points;
  };

  void Clear();
  bool Loaded() const { return header_.has_value(); }
  // Bytes a caller read already, for Read instead of the bound file's.
  struct GivenBytes {
    platform::FileBuffer shp;
    std::optional<platform::FileBuffer> shx;
  };
  bool Read(int mode, GivenBytes* given = nullptr);
  std::size_t Count() const { return base_count_ + records_.size(); }
  Ref RefAt(std::size_t n) const;
  // Turns the records that are the index's entries into entries of records_, before one of
  // them changes.
  void Materialize();
  Ref& MutableRef(std::size_t n);
  View ViewOf(std::size_t n) const;
  Kind KindAt(std::size_t n) const;
  // The file: header, records held, then the lines of more (may be null); the one writer
  // of the file, FileWrite's and FileWriteWith's.  Its steps: the records held (runs of
  // records as read straight from the mapping), one record added or changed, the lines fed
  // (each as AddLine would have held it).
  bool WriteRecords(platform::ByteSink& sink, const clsMainFileHeader& header,
                    const shape::LineFeed* more) const;
  bool PutHeldRecords(platform::BufferedSink& out) const;
  bool PutChanged(platform::BufferedSink& out, const Changed& c) const;
  bool PutFedLines(platform::BufferedSink& out, const shape::LineFeed& feed) const;
  // The header a write with the lines of feed after the records held has (box of all,
  // file length); false with the reason when a line cannot be a record.
  bool HeaderWith(const shape::LineFeed& feed, clsMainFileHeader& written);
  // A bounding box grown record by record; empty until the first.
  struct Box {
    double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
    bool empty = true;
    void Take(double x0, double y0, double x1, double y1) {
      if (empty) {
        xmin = x0, ymin = y0, xmax = x1, ymax = y1;
        empty = false;
        return;
      }
      if (x0 < xmin) xmin = x0;
      if (x1 > xmax) xmax = x1;
      if (y0 < ymin) ymin = y0;
      if (y1 > ymax) ymax = y1;
    }
  };
  // Grows box by the records held, null shapes left out; false, with the position (from 0)
  // of the first record of another kind than wanted, when there is one.
  bool HeldBox(Kind wanted, Box& box, std::size_t& other_kind) const;
  void CheckWritable() const;
  std::string ReportPath() const { return report_path_.empty() ? sFilePath : report_path_; }
  // Sets the reason (prefixed with the report path) and returns false; record, when the
  // failure is about one (from 1), goes beside it.
  bool Fail(const std::string& what);
  bool Fail(const std::string& what, std::int64_t record);
  // The same for an operation that returns a record number: returns 0, the number of none.
  std::int32_t FailNumber(const std::string& what, std::optional<std::int64_t> record = std::nullopt);
  std::int32_t EditPointChecked(const MapPoint& vemoPoint, std::int32_t vlngEditIndex);
  std::int32_t AddShapeLine(const PointCollection& colPoint, bool polygon);
  std::int32_t EditShapeLine(const PointCollection& colPoint, std::int32_t vlngEditIndex, bool polygon);
  // A one-part line or polygon record of colPoint: header, counts and box; its pool ranges
  // are the caller's to fill.
  Changed LineChange(std::int32_t record_no, std::int32_t data_length, const PointCollection& colPoint,
                     bool polygon) const;
  // Stores a changed record and returns its Ref.
  Ref AddChanged(const Changed& changed);
  // The record at n is no longer what ref referred to.
  void Forget(Ref ref);
  Mark Save() const;
  void Rollback(const Mark& mark);
  void CompactIfWasteful();
  void PushPart(std::int32_t start);
  void PushPoint(const clsPoint& p);

  std::string sFilePath;
  platform::Sync write_sync_ = platform::Sync::kData;
  platform::Placing write_placing_ = platform::Placing::kReplace;
  std::optional<clsMainFileHeader> header_;
  platform::FileBuffer file_;             // the main file as read
  platform::FileBuffer index_;            // its index, while its entries are the first records' places
  std::size_t base_count_ = 0;            // records found through index_'s entries
  std::vector<Ref> records_;              // the records after those, in order
  std::vector<Changed> changed_;          // records added or changed
  std::vector<std::uint8_t> part_pool_;   // part starts of changed lines, file form
  std::vector<std::uint8_t> point_pool_;  // vertices of changed lines, file form
  std::size_t garbage_parts_ = 0;         // pool items and changed records no longer referred to
  std::size_t garbage_points_ = 0;
  std::size_t garbage_changed_ = 0;
  platform::Status last_error_;
  std::string warning_;
  std::string report_path_;
};

// A copy of one record as Snapshot took it.
class clsMainFile::RecordSnapshot {
 private:
  friend class clsMainFile;
  Ref ref_ = 0;  // a record as read: its Ref; else kChanged
  Changed changed_;
  std::vector<std::uint8_t> parts_;  // file form
  std::vector<std::uint8_t> points_;
  std::int32_t file_length_ = 0;
};
