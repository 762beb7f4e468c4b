/*
 * Holds a shape main file (.shp) in memory for editing and writes it back. The bytes as read stay
 * in one buffer. Each record is a Ref: either a byte position in that buffer, or, with the
 * kChanged bit, an index into changed_, whose line geometry lives in the part and point byte
 * pools. When the index beside the file agrees with it, record places come straight from the index
 * entries (base_count_) until a change needs per-record refs and Materialize builds them. Edits
 * append to the pools and count replaced storage as garbage, which CompactIfWasteful reclaims.
 * Writing runs header, held records, then any fed lines through one buffered sink.
 */
#include "shape/clsMainFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/Bytes.h"
#include "platform/BufferedSink.h"
#include "platform/FileBuffer.h"
#include "platform/FileSystem.h"
#include "shape/BoundPath.h"
#include "shape/Fit32.h"
#include "shape/LineBox.h"
#include "shape/LineFeed.h"
#include "shape/MainFileReader.h"
#include "shape/ShapeCodec.h"
#include "shape/ShapeError.h"
#include "shape/ShapeLayout.h"

namespace {

using namespace shape::layout;
using shape::Fit32;

// The vertices of a line as given, whether by an add or edit (a PointCollection) or a feed.
std::span<const MapPoint> Vertices(const PointCollection& points) { return {points.begin(), points.end()}; }

// True for an empty span as well, which is why LinePointsProblem tests for no points first.
bool AllFinite(std::span<const MapPoint> points) {
  return std::all_of(points.begin(), points.end(),
                     [](const MapPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); });
}

// Pool offsets and counts are stored as uint32 in LineSlot, so every add, edit and restore checks
// that pool item counts stay within this before it casts.
constexpr std::size_t kPoolLimitItems = std::numeric_limits<std::uint32_t>::max();
// Records the store holds at most: record numbers are 32-bit.
constexpr std::size_t kLineRecordLimit = std::numeric_limits<std::int32_t>::max();
// The buffer a write encodes changed records into before handing them on; reused for the
// whole file, small enough that its fresh pages cost nothing next to the write.
constexpr std::size_t kWriteBufferBytes = std::size_t{256} << 10;
// Room for the largest piece a writer asks for at once (a file header, a record's fixed part).
constexpr std::size_t kSmallestWriteBufferBytes = 4096;

// The index beside a main file: same name, extension .shx in the case of .shp.
std::string IndexPathBeside(const std::string& shp) {
  // Only a name ending in ".shp" or ".SHP" gets an index path: "roads.shp" gives "roads.shx",
  // while "roads.Shp" or a name shorter than four characters gives an empty string, and then no
  // index is read.
  if (shp.size() < 4 || shp[shp.size() - 4] != '.') return {};
  const std::string ext = shp.substr(shp.size() - 3);
  if (ext == "shp") return shp.substr(0, shp.size() - 3) + "shx";
  if (ext == "SHP") return shp.substr(0, shp.size() - 3) + "SHX";
  return {};
}

}  // namespace

// Puts the object back to its state before any read; with header_ reset, the writers refuse with
// "nothing read to write".
void clsMainFile::Clear() {
  header_.reset();
  file_ = platform::FileBuffer();
  index_ = platform::FileBuffer();
  base_count_ = 0;
  records_ = {};
  changed_ = {};
  part_pool_ = {};
  point_pool_ = {};
  garbage_parts_ = 0;
  garbage_points_ = 0;
  garbage_changed_ = 0;
}

// The reason names both the bound path and the report path; it always returns false so that
// callers can write return Fail(...).
bool clsMainFile::Fail(const std::string& what) {
  last_error_ = shape::Reason(sFilePath, report_path_, what);
  return false;
}

// Adds the record number (from 1) to the reason just built.
bool clsMainFile::Fail(const std::string& what, std::int64_t record) {
  Fail(what);
  last_error_.AtRecord(record);
  return false;
}

// For the calls that return a content length: 0 is the value they give on failure, with or without
// a record number in the reason.
std::int32_t clsMainFile::FailNumber(const std::string& what, std::optional<std::int64_t> record) {
  if (record) {
    Fail(what, *record);
  } else {
    Fail(what);
  }
  return 0;
}

// Binding goes through the shared helper, which is handed this object's Clear to run.
bool clsMainFile::Init(const std::string& sPath) {
  return shape::BindExisting(sPath, report_path_, sFilePath, last_error_, [this] { Clear(); });
}

std::string clsMainFile::IndexPath() const { return IndexPathBeside(sFilePath); }

bool clsMainFile::FileRead() { return Read(static_cast<int>(shape::ReadMode::kWhole)); }
bool clsMainFile::FileReadUpToDamage() { return Read(static_cast<int>(shape::ReadMode::kUpToDamage)); }

// The path is taken as given, without checking that it exists. Without shx, no index is there to
// check record places against.
bool clsMainFile::ReadBytes(const std::string& path, platform::FileBuffer shp,
                            std::optional<platform::FileBuffer> shx) {
  sFilePath = path;
  GivenBytes given{std::move(shp), std::move(shx)};
  return Read(static_cast<int>(shape::ReadMode::kWhole), &given);
}

// mode is a shape::ReadMode passed as an int; given, when not null, supplies the bytes in place of
// reading the bound file.
bool clsMainFile::Read(int mode, GivenBytes* given) {
  last_error_ = {};
  warning_.clear();
  try {
    // Cleared before anything is read, so that a failed read never leaves records of an earlier
    // file behind.
    Clear();
    std::optional<platform::FileBuffer> buffer;
    std::optional<platform::FileBuffer> index;
    if (given != nullptr) {
      buffer = std::move(given->shp);
      index = std::move(given->shx);
    } else {
      // ReadBound puts its own reason into last_error_, so a missing file needs no Fail here.
      buffer = shape::ReadBound(sFilePath, report_path_, last_error_);
      if (!buffer) return false;
      // The index beside the file, when there is one, is read to check where the records are.
      const std::string index_path = IndexPathBeside(sFilePath);
      // A missing index is not an error; an index that exists but cannot be read fails the whole
      // read.
      if (!index_path.empty() && platform::Files().FileExists(index_path)) {
        index = platform::Files().ReadFile(index_path);
        if (!index) return Fail("its index could not be read");
      }
    }
    std::optional<std::span<const std::uint8_t>> index_bytes;
    if (index) index_bytes = index->Bytes();
    shape::MainFileScan scan =
        shape::ScanMainFile(buffer->Bytes(), index_bytes, static_cast<shape::ReadMode>(mode));
    // The scan's reason can carry a record number and a byte position; both are added to the error
    // when given.
    if (!scan.ok) {
      Fail(scan.reason);
      if (scan.record) last_error_.AtRecord(*scan.record);
      if (scan.byte) last_error_.AtByte(*scan.byte);
      return false;
    }
    // At or above INT32_MAX records the read is refused, the same limit the adds keep with Count()
    // + 1, so record numbers always fit 32 bits.
    if (scan.record_count >= kLineRecordLimit) return Fail("more records than the engine holds");
    header_ = scan.header;
    file_ = std::move(*buffer);
    // Either the index buffer is kept and base_count_ records are served from it, or the scan's
    // per-record refs are moved in; never both for a freshly read file.
    if (scan.at_index_entries) {
      // The index agrees with the file (or, looking only, is trusted): its entries are the
      // records' places, and nothing per record is built.
      index_ = std::move(*index);
      base_count_ = scan.record_count;
    } else {
      records_ = std::move(scan.record_at);
    }
    // A warning does not fail the read; it is kept as a message beside a successful result.
    if (!scan.warning.empty()) warning_ = shape::Reason(sFilePath, report_path_, scan.warning).Message();
    return true;
  } catch (const std::bad_alloc&) {
    Clear();
    return Fail("not enough memory to hold the file");
  } catch (const std::exception& e) {
    Clear();
    return Fail(e.what());
  } catch (...) {
    Clear();
    return Fail("could not be read");
  }
}

// Positions below base_count_ read the index entry's offset, counted in 16-bit words, and double
// it into a byte position: an offset of 50 gives Ref 100. Later positions index records_ at n -
// base_count_, which holds records appended after the read.
clsMainFile::Ref clsMainFile::RefAt(std::size_t n) const {
  if (n >= base_count_) return records_[n - base_count_];
  const std::uint8_t* entry = index_.Bytes().data() + kFileHeaderBytes + n * kIndexEntryBytes;
  return static_cast<Ref>(std::int64_t{bytes::ReadI32BE(entry + kIndexOffsetAt)} * 2);
}

// Turns the index-backed records into explicit refs in records_, keeps the appended ones after
// them, and drops the index buffer. Afterwards base_count_ is 0, so RefAt reads records_ only.
// Every change to an index-backed record or to record order goes through here first.
void clsMainFile::Materialize() {
  if (base_count_ == 0) return;
  std::vector<Ref> all;
  all.reserve(Count());
  for (std::size_t n = 0; n < base_count_; ++n) all.push_back(RefAt(n));
  all.insert(all.end(), records_.begin(), records_.end());
  records_ = std::move(all);
  base_count_ = 0;
  index_ = platform::FileBuffer();
}

// A record appended after the read (n >= base_count_) is changed without materializing, so the
// index backing survives edits to new records.
clsMainFile::Ref& clsMainFile::MutableRef(std::size_t n) {
  if (n < base_count_) Materialize();
  return records_[n - base_count_];
}

// For a changed line, Parts and Points are built from pointers into part_pool_ and point_pool_:
// any later push into a pool or a compaction can move that storage, so a view must be used before
// the next change.
clsMainFile::View clsMainFile::ViewOf(std::size_t n) const {
  const Ref ref = RefAt(n);
  View v;
  if ((ref & kChanged) != 0) {
    const Changed& c = changed_[ref & kValueMask];
    v.header = c.header;
    v.kind = c.kind;
    v.point = c.point;
    if (c.kind == Kind::kLine) {
      const LineSlot& s = c.line;
      v.line.ShapeType = s.ShapeType;
      v.line.Xmin = s.Xmin;
      v.line.Xmax = s.Xmax;
      v.line.Ymin = s.Ymin;
      v.line.Ymax = s.Ymax;
      v.line.PartsCount = s.PartsCount;
      v.line.PointsCount = s.PointsCount;
      v.line.Parts = {part_pool_.data() + std::size_t{s.parts_begin} * kPartStartBytes, s.parts_held};
      v.line.Points = {point_pool_.data() + std::size_t{s.points_begin} * kPointBytes, s.points_held};
    }
    return v;
  }
  shape::codec::DecodedRecord r;
  // Found sound when the file was read, and the mapping does not change.
  const std::string why = shape::codec::DecodeRecord(file_.Bytes(), ref & kValueMask, header_->ShapeType, r);
  // Turns a decode failure into an exception; each public caller catches it and reports it through
  // Fail.
  if (!why.empty()) throw shape::ShapeError(why);
  v.header = r.header;
  // After a Delete the number stored in the file is stale, so a renumbered record reports its
  // position plus 1.
  if ((ref & kRenumbered) != 0) v.header.RecordNo = static_cast<std::int32_t>(n + 1);
  if (r.kind == shape::codec::Kind::kPoint) {
    v.kind = Kind::kPoint;
    v.point = clsMainRecordPoint{r.shape_type, r.X, r.Y};
  } else if (r.kind == shape::codec::Kind::kLine) {
    v.kind = Kind::kLine;
    v.line.ShapeType = r.shape_type;
    v.line.Xmin = r.Xmin;
    v.line.Xmax = r.Xmax;
    v.line.Ymin = r.Ymin;
    v.line.Ymax = r.Ymax;
    v.line.PartsCount = r.parts;
    v.line.PointsCount = r.points;
    v.line.Parts = {r.part_starts, static_cast<std::size_t>(r.parts)};
    v.line.Points = {r.vertices, static_cast<std::size_t>(r.points)};
  }
  return v;
}

clsMainFile::Kind clsMainFile::KindAt(std::size_t n) const { return ViewOf(n).kind; }

// Only records_ is scanned: index-backed records are never changed, since changing one
// materializes first, so every changed record is in records_. A failure throws, and FileWrite
// turns it into a "not written" reason.
void clsMainFile::CheckWritable() const {
  const std::int32_t shape_type = header_->ShapeType;
  const bool is_point = shape_type == kShapePoint;
  const bool is_line = shape_type == kShapePolyline || shape_type == kShapePolygon;
  // Records as read were checked against the layer when it was read; changed ones are
  // checked here, before a byte is written, so that a record the writer cannot write fails
  // the call without touching the file on disk.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const Ref ref = records_[i];
    if ((ref & kChanged) == 0) continue;
    const Changed& c = changed_[ref & kValueMask];
    const std::string record = "record " + std::to_string(base_count_ + i + 1) + ": ";
    if (c.kind == Kind::kPoint && !is_point) {
      throw shape::ShapeError(record + "a point in a layer of shape type " + std::to_string(shape_type));
    }
    if (c.kind != Kind::kLine) continue;
    if (!is_line) {
      throw shape::ShapeError(record + "a polyline or polygon in a layer of shape type " +
                              std::to_string(shape_type));
    }
    const LineSlot& s = c.line;
    // Negative counts are taken as zero, so they never ask for held items.
    const std::size_t parts = s.PartsCount > 0 ? static_cast<std::size_t>(s.PartsCount) : 0;
    const std::size_t points = s.PointsCount > 0 ? static_cast<std::size_t>(s.PointsCount) : 0;
    // A polygon built here has its last point written as a copy of its first: it needs
    // point 1 and points 1 to PointsCount - 1.
    const bool copies_first = shape_type == kShapePolygon;
    // Example: a polygon given 4 points has PointsCount 5 and needs 4 held; PointsCount 1 still
    // needs 1, because the single written point copies point 1.
    const std::size_t points_needed =
        copies_first && points > 0 ? std::max<std::size_t>(points - 1, 1) : points;
    if (s.parts_held < parts || s.points_held < points_needed) {
      throw shape::ShapeError(record + "holds fewer part starts or points than its counts");
    }
  }
}

namespace {

// The fixed part of a polyline or polygon record, as its record class has it.
struct LineFixed {
  // Fields in the order EncodeLineFixed takes them, apart from the bounds, which are passed x-min,
  // y-min, x-max, y-max.
  std::int32_t shape_type = 0;
  double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
  std::int32_t parts = 0, points = 0;
};

// The one place a polyline or polygon record is laid into the file, for the records held
// and the lines fed alike: its header and fixed part, then each part start as
// put_part(i, w) writes it (kPartStartBytes at w) and each vertex as put_point(i, w) does
// (kPointBytes).  Inline: a batch lays millions of records, a vertex at a time.
template <class PutPart, class PutPoint>
[[gnu::always_inline]] inline bool LayLineRecord(platform::BufferedSink& out,
                                                 const clsMainRecordHeader& header, const LineFixed& fixed,
                                                 PutPart put_part, PutPoint put_point) {
  // The header and fixed part are asked for in one piece, then each part start and vertex
  // separately, so a record larger than the buffer still goes out. A null from Room ends the write
  // with false.
  std::uint8_t* w = out.Room(kRecordHeaderBytes + kLineFixedBytes);
  if (w == nullptr) return false;
  w = shape::codec::EncodeRecordHeader(w, header);
  shape::codec::EncodeLineFixed(w, fixed.shape_type, fixed.xmin, fixed.ymin, fixed.xmax, fixed.ymax,
                                fixed.parts, fixed.points);
  for (std::int32_t i = 0; i < fixed.parts; ++i) {
    std::uint8_t* p = out.Room(kPartStartBytes);
    if (p == nullptr) return false;
    put_part(i, p);
  }
  for (std::int32_t i = 0; i < fixed.points; ++i) {
    std::uint8_t* p = out.Room(kPointBytes);
    if (p == nullptr) return false;
    put_point(i, p);
  }
  return true;
}

// Records as read that follow each other in the file, gathered to go out as one run.
class ReadRun {
 public:
  // direct_bytes is the size from which Append sends a run straight from the mapping rather than
  // copying it into the buffer.
  ReadRun(platform::BufferedSink& out, std::span<const std::uint8_t> file, std::size_t direct_bytes)
      : out_(out), file_(file), direct_bytes_(direct_bytes) {}
  // Takes the record of `bytes` bytes at `at`; false when a run before it failed to go out.
  bool Take(std::size_t at, std::size_t bytes) {
    // end_ == 0 means no run is gathered. A record that does not start where the run ends sends
    // the run first. Example: records at 100 (28 bytes) and at 128 make one run from 100, while a
    // record at 200 after them starts a new run.
    if (end_ != at || end_ == 0) {
      if (!End()) return false;
      begin_ = at;
    }
    end_ = at + bytes;
    return true;
  }
  // Sends the run gathered, if any.
  bool End() {
    if (end_ == 0) return true;
    // The run is reset even when the append failed; the false still stops the write.
    const bool ok = out_.Append(file_.subspan(begin_, end_ - begin_), direct_bytes_);
    begin_ = end_ = 0;
    return ok;
  }

 private:
  platform::BufferedSink& out_;
  std::span<const std::uint8_t> file_;
  std::size_t direct_bytes_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

// The sink is wrapped in one buffer for the whole file; the header given may be header_ or the one
// HeaderWith built for a feed.
bool clsMainFile::WriteRecords(platform::ByteSink& sink, const clsMainFileHeader& header,
                               const shape::LineFeed* more) const {
  // The buffer as large as the file is expected to be, within limits.
  platform::BufferedSink out(sink, std::clamp(2 * static_cast<std::size_t>(std::max(header.FileLength, 0)),
                                              kSmallestWriteBufferBytes, kWriteBufferBytes));
  // The file header is laid first, and the records follow in order, then the fed lines.
  std::uint8_t* header_bytes = out.Room(kFileHeaderBytes);
  if (header_bytes == nullptr) return false;
  shape::WriteFileHeader(header, {header_bytes, kFileHeaderBytes});
  if (!PutHeldRecords(out)) return false;
  if (more != nullptr && !PutFedLines(out, *more)) return false;
  // Sends whatever is still buffered; a failure at any step returns false to the file system's
  // writer.
  return out.Flush();
}

// Records go out in their order. Unchanged, unrenumbered records are copied byte for byte, header
// included, and runs of them are merged by ReadRun.
bool clsMainFile::PutHeldRecords(platform::BufferedSink& out) const {
  const std::span<const std::uint8_t> file = file_.Bytes();
  // Records as read that fill half the buffer or more go to the sink straight from the mapping.
  ReadRun run(out, file, out.Capacity() / 2);
  const std::size_t count = Count();
  for (std::size_t n = 0; n < count; ++n) {
    const Ref ref = RefAt(n);
    if ((ref & kChanged) != 0) {
      // The gathered run must go out before a changed record, or the bytes would leave their
      // order.
      if (!run.End() || !PutChanged(out, changed_[ref & kValueMask])) return false;
      continue;
    }
    const std::size_t at = ref & kValueMask;
    // The length comes from the record's own header in the file: bytes = record header + 2 ×
    // content words.
    const std::int32_t data_length = bytes::ReadI32BE(file.data() + at + kDataLengthAt);
    const std::size_t bytes = kRecordHeaderBytes + 2 * static_cast<std::size_t>(data_length);
    if ((ref & kRenumbered) == 0) {
      if (!run.Take(at, bytes)) return false;
      continue;
    }
    // Renumbered: a header of its own, the content as read.
    if (!run.End()) return false;
    std::uint8_t* w = out.Room(kRecordHeaderBytes);
    if (w == nullptr) return false;
    shape::codec::EncodeRecordHeader(w, {static_cast<std::int32_t>(n + 1), data_length});
    // The content after the fresh header is appended with the same half-capacity threshold as the
    // runs.
    if (!out.Append(file.subspan(at + kRecordHeaderBytes, bytes - kRecordHeaderBytes), out.Capacity() / 2)) {
      return false;
    }
  }
  return run.End();
}

// Null records get a header and an encoded null, points a header and a point; lines go through
// LayLineRecord from their pool bytes.
bool clsMainFile::PutChanged(platform::BufferedSink& out, const Changed& c) const {
  namespace codec = shape::codec;
  if (c.kind != Kind::kLine) {
    const bool point = c.kind == Kind::kPoint;
    std::uint8_t* w = out.Room(point ? codec::PointRecordBytes() : codec::NullRecordBytes());
    if (w == nullptr) return false;
    w = codec::EncodeRecordHeader(w, c.header);
    if (point) {
      codec::EncodePoint(w, c.point);
    } else {
      codec::EncodeNull(w, 0);
    }
    return true;
  }
  const LineSlot& s = c.line;
  const std::uint8_t* parts = part_pool_.data() + std::size_t{s.parts_begin} * kPartStartBytes;
  const std::uint8_t* points = point_pool_.data() + std::size_t{s.points_begin} * kPointBytes;
  // A polygon's last point is written as a copy of its first.
  const std::int32_t ring_end = header_->ShapeType == kShapePolygon ? s.PointsCount - 1 : -1;
  return LayLineRecord(
      out, c.header, {s.ShapeType, s.Xmin, s.Ymin, s.Xmax, s.Ymax, s.PartsCount, s.PointsCount},
      [&](std::int32_t i, std::uint8_t* w) {
        std::memcpy(w, parts + static_cast<std::size_t>(i) * kPartStartBytes, kPartStartBytes);
      },
      [&](std::int32_t i, std::uint8_t* w) {
        const std::size_t from = i == ring_end ? 0 : static_cast<std::size_t>(i);
        std::memcpy(w, points + from * kPointBytes, kPointBytes);
      });
}

bool clsMainFile::PutFedLines(platform::BufferedSink& out, const shape::LineFeed& feed) const {
  const std::size_t count = Count();
  const std::size_t lines = feed.LineCount();
  for (std::size_t k = 0; k < lines; ++k) {
    const std::span<const MapPoint> points = feed.LinePoints(k);
    const shape::LineBox box = shape::LineBoxOf(points);
    const std::int32_t points_count = static_cast<std::int32_t>(points.size());
    // As AddLine would have held it: record number after those held, one part from 0.
    const bool laid = LayLineRecord(
        out, {static_cast<std::int32_t>(count + k + 1), *shape::OnePartLineWords(points.size(), false)},
        {kShapePolyline, box.xmin, box.ymin, box.xmax, box.ymax, 1, points_count},
        [](std::int32_t, std::uint8_t* w) { shape::codec::EncodePartStart(w, 0); },
        [&](std::int32_t i, std::uint8_t* w) {
          const MapPoint& p = points[static_cast<std::size_t>(i)];
          shape::codec::EncodeVertex(w, clsPoint{p.X, p.Y});
        });
    if (!laid) return false;
  }
  return true;
}

// Path and header are checked and the changed records validated before WriteFileFrom is called, so
// a refusal never touches the file.
bool clsMainFile::FileWrite() {
  last_error_ = {};
  try {
    if (sFilePath.empty()) return Fail("no file to write");
    // Thrown rather than failed so that it gets the same "not written: " prefix as the other
    // exceptions below.
    if (!header_) throw shape::ShapeError("nothing read to write");
    CheckWritable();
    platform::FileSystem& files = platform::Files();
    // Replaced in one step, never written in place (the old file may be the mapping the
    // records as read are taken from): a failed write leaves the file as it was.  Only a
    // free name of a working copy is filled directly (SetWritePlacing).
    if (!files.WriteFileFrom(
            sFilePath, [this](platform::ByteSink& sink) { return WriteRecords(sink, *header_, nullptr); },
            write_sync_, write_placing_)) {
      // The file system's own reason is appended to this object's.
      return Fail("could not be written: " + files.LastError().Message());
    }
    return true;
  } catch (const std::exception& e) {
    return Fail(std::string("not written: ") + e.what());
  } catch (...) {
    return Fail("not written");
  }
}

// A Mark holds the sizes of the append-only stores; records_, header_ and garbage_changed_ are not
// in it, so edits change those only after the last step that can throw.
clsMainFile::Mark clsMainFile::Save() const {
  return Mark{changed_.size(), part_pool_.size(), point_pool_.size(), garbage_parts_, garbage_points_};
}

// Truncating undoes only what was appended since the mark; earlier pool contents are not touched.
void clsMainFile::Rollback(const Mark& mark) {
  changed_.resize(mark.changed);
  part_pool_.resize(mark.part_pool);
  point_pool_.resize(mark.point_pool);
  garbage_parts_ = mark.garbage_parts;
  garbage_points_ = mark.garbage_points;
}

// Grows the pool by one part start and encodes it in place; a bad_alloc from resize reaches the
// caller's catch.
void clsMainFile::PushPart(std::int32_t start) {
  const std::size_t at = part_pool_.size();
  part_pool_.resize(at + kPartStartBytes);
  shape::codec::EncodePartStart(part_pool_.data() + at, start);
}

void clsMainFile::PushPoint(const clsPoint& p) {
  const std::size_t at = point_pool_.size();
  point_pool_.resize(at + kPointBytes);
  shape::codec::EncodeVertex(point_pool_.data() + at, p);
}

// The Ref is the kChanged bit with the new entry's index in changed_.
clsMainFile::Ref clsMainFile::AddChanged(const Changed& changed) {
  changed_.push_back(changed);
  return kChanged | static_cast<Ref>(changed_.size() - 1);
}

// Records as read need nothing. A changed record's slot and pool items are only counted as
// garbage, left for CompactIfWasteful to reclaim.
void clsMainFile::Forget(Ref ref) {
  if ((ref & kChanged) == 0) return;
  const Changed& c = changed_[ref & kValueMask];
  if (c.kind == Kind::kLine) {
    garbage_parts_ += c.line.parts_held;
    garbage_points_ += c.line.points_held;
  }
  ++garbage_changed_;
}

namespace {

constexpr const char* kNotRead = "nothing read (FileRead failed or was not called)";
constexpr const char* kNotFinite = "a point without finite coordinates";
constexpr const char* kNoPoints = "no points given";
constexpr const char* kTooLong = "the file would exceed 2^31 words";

// Content length of a one-part line or polygon of n map points, when it fits 32 bits.
std::optional<std::int32_t> LineContentWords(long n, bool polygon) {
  return n < 0 ? std::nullopt : shape::OnePartLineWords(static_cast<std::size_t>(n), polygon);
}

// Why points (the vertices of one one-part line or polygon) cannot be a record, or null.
const char* LinePointsProblem(std::span<const MapPoint> points) {
  // Empty is checked first, so AllFinite's true for an empty span is never relied on.
  if (points.empty()) return kNoPoints;
  if (!AllFinite(points)) return kNotFinite;
  return nullptr;
}

// Example: index 7 with 5 records gives "no record 7 (the layer holds 5)".
std::string NoRecord(std::int32_t index, std::int32_t count) {
  return "no record " + std::to_string(index) + " (the layer holds " + std::to_string(count) + ")";
}

}  // namespace

// Every check runs before anything is changed. The file grows by the point's content plus a record
// header, and the content length is returned.
std::int32_t clsMainFile::AddPoint(const MapPoint& vemoPoint) {
  last_error_ = {};
  if (!Loaded()) return FailNumber(kNotRead);
  if (!std::isfinite(vemoPoint.X) || !std::isfinite(vemoPoint.Y)) return FailNumber(kNotFinite);
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + kPointContentWords + kRecordHeaderWords);
  // The length is computed in 64 bits and Fit32 refuses anything past 32 bits.
  if (!file_length || Count() + 1 >= kLineRecordLimit) return FailNumber(kTooLong);
  const Mark mark = Save();
  try {
    Changed c;
    // The new record takes the number after the last one held.
    c.header.RecordNo = RecordCount() + 1;
    c.header.DataLength = kPointContentWords;
    c.kind = Kind::kPoint;
    c.point = clsMainRecordPoint{header_->ShapeType, vemoPoint.X, vemoPoint.Y};
    const Ref ref = AddChanged(c);
    records_.push_back(ref);
    // The file length is updated last, after the only steps that can throw.
    header_->FileLength = *file_length;
    return kPointContentWords;
  } catch (...) {
    Rollback(mark);
    return FailNumber("not enough memory");
  }
}

// Builds only the header and fixed part; the caller fills the pool positions. A polygon counts its
// closing copy in PointsCount without holding it: 4 points given give PointsCount 5. The box comes
// from the points given, so the closing copy adds nothing.
clsMainFile::Changed clsMainFile::LineChange(std::int32_t record_no, std::int32_t data_length,
                                             const PointCollection& colPoint, bool polygon) const {
  Changed c;
  c.header.RecordNo = record_no;
  c.header.DataLength = data_length;
  c.kind = Kind::kLine;
  LineSlot& slot = c.line;
  slot.ShapeType = header_->ShapeType;
  slot.PartsCount = 1;
  slot.PointsCount = static_cast<std::int32_t>(colPoint.Count() + (polygon ? 1 : 0));
  const shape::LineBox box = shape::LineBoxOf(Vertices(colPoint));
  slot.Xmin = box.xmin, slot.Ymin = box.ymin, slot.Xmax = box.xmax, slot.Ymax = box.ymax;
  return c;
}

std::int32_t clsMainFile::AddLine(const PointCollection& colPoint) { return AddShapeLine(colPoint, false); }
std::int32_t clsMainFile::AddPolygon(const PointCollection& colPoint) { return AddShapeLine(colPoint, true); }
std::int32_t clsMainFile::EditLine(const PointCollection& colPoint, std::int32_t vlngEditIndex) {
  return EditShapeLine(colPoint, vlngEditIndex, false);
}
std::int32_t clsMainFile::EditPolygon(const PointCollection& colPoint, std::int32_t vlngEditIndex) {
  return EditShapeLine(colPoint, vlngEditIndex, true);
}

// The pool limits count items, not bytes: points held plus n, and part starts plus the single one
// this record pushes.
std::int32_t clsMainFile::AddShapeLine(const PointCollection& colPoint, bool polygon) {
  last_error_ = {};
  if (!Loaded()) return FailNumber(kNotRead);
  if (const char* problem = LinePointsProblem(Vertices(colPoint))) return FailNumber(problem);
  const std::optional<std::int32_t> data_length = LineContentWords(colPoint.Count(), polygon);
  if (!data_length) return FailNumber(kTooLong);
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + *data_length + kRecordHeaderWords);
  const std::size_t n = static_cast<std::size_t>(colPoint.Count());
  if (!file_length || Count() + 1 >= kLineRecordLimit ||
      point_pool_.size() / kPointBytes + n > kPoolLimitItems ||
      part_pool_.size() / kPartStartBytes + 1 > kPoolLimitItems) {
    return FailNumber(kTooLong);
  }
  const Mark mark = Save();
  try {
    Changed c = LineChange(RecordCount() + 1, *data_length, colPoint, polygon);
    LineSlot& slot = c.line;
    // Points and the part start are pushed at the pools' ends, so the slot's begin values are the
    // pool sizes before the push.
    slot.points_begin = static_cast<std::uint32_t>(point_pool_.size() / kPointBytes);
    slot.points_held = static_cast<std::uint32_t>(n);
    for (const MapPoint& p : colPoint) PushPoint(clsPoint{p.X, p.Y});
    slot.parts_begin = static_cast<std::uint32_t>(part_pool_.size() / kPartStartBytes);
    slot.parts_held = 1;
    PushPart(0);
    const Ref ref = AddChanged(c);
    records_.push_back(ref);
    header_->FileLength = *file_length;
    return *data_length;
  } catch (...) {
    Rollback(mark);
    return FailNumber("not enough memory");
  }
}

// Any exception from the checked body, allocation or a failed decode, ends as this one reason.
std::int32_t clsMainFile::EditPoint(const MapPoint& vemoPoint, std::int32_t vlngEditIndex) {
  last_error_ = {};
  try {
    return EditPointChecked(vemoPoint, vlngEditIndex);
  } catch (...) {
    return FailNumber("not enough memory");
  }
}

std::int32_t clsMainFile::EditPointChecked(const MapPoint& vemoPoint, std::int32_t vlngEditIndex) {
  if (!Loaded()) return FailNumber(kNotRead);
  if (vlngEditIndex < 1 || vlngEditIndex > RecordCount())
    return FailNumber(NoRecord(vlngEditIndex, RecordCount()), vlngEditIndex);
  if (!std::isfinite(vemoPoint.X) || !std::isfinite(vemoPoint.Y)) return FailNumber(kNotFinite);
  const std::size_t at = static_cast<std::size_t>(vlngEditIndex - 1);
  const View old = ViewOf(at);
  // Only lines are refused, so a null record can become a point.
  if (old.kind == Kind::kLine) {
    return FailNumber("record " + std::to_string(vlngEditIndex) + " is a polyline or polygon, not a point",
                      vlngEditIndex);
  }
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + kPointContentWords - old.header.DataLength);
  if (!file_length) return FailNumber(kTooLong);
  Changed c;
  c.header.RecordNo = vlngEditIndex;
  c.header.DataLength = kPointContentWords;
  c.kind = Kind::kPoint;
  c.point = clsMainRecordPoint{header_->ShapeType, vemoPoint.X, vemoPoint.Y};
  // The reference into records_ stays valid across AddChanged, which grows changed_, not records_.
  Ref& slot = MutableRef(at);
  const Ref before = slot;
  slot = AddChanged(c);
  // The old record is counted as garbage only after the new one is in place.
  Forget(before);
  header_->FileLength = *file_length;
  return kPointContentWords;
}

// A null record can become a line; only a point is refused.
std::int32_t clsMainFile::EditShapeLine(const PointCollection& colPoint, std::int32_t vlngEditIndex,
                                        bool polygon) {
  last_error_ = {};
  if (!Loaded()) return FailNumber(kNotRead);
  if (vlngEditIndex < 1 || vlngEditIndex > RecordCount())
    return FailNumber(NoRecord(vlngEditIndex, RecordCount()), vlngEditIndex);
  if (const char* problem = LinePointsProblem(Vertices(colPoint))) return FailNumber(problem);
  const std::size_t at = static_cast<std::size_t>(vlngEditIndex - 1);
  const Mark mark = Save();
  try {
    const View old = ViewOf(at);
    if (old.kind == Kind::kPoint) {
      return FailNumber("record " + std::to_string(vlngEditIndex) + " is a point, not a polyline or polygon",
                        vlngEditIndex);
    }
    const std::optional<std::int32_t> data_length = LineContentWords(colPoint.Count(), polygon);
    if (!data_length) return FailNumber(kTooLong);
    const std::optional<std::int32_t> file_length =
        Fit32(std::int64_t{header_->FileLength} + *data_length - old.header.DataLength);
    const std::size_t n = static_cast<std::size_t>(colPoint.Count());
    // The old part starts are copied out first: the view may point into part_pool_, which PushPart
    // can move.
    const std::vector<std::int32_t> old_parts(old.line.Parts.begin(), old.line.Parts.end());
    if (!file_length || point_pool_.size() / kPointBytes + n > kPoolLimitItems ||
        part_pool_.size() / kPartStartBytes + old_parts.size() + 1 > kPoolLimitItems) {
      return FailNumber(kTooLong);
    }
    // The record's part starts are kept and get one more 0, as a replaced record always has.
    Changed c = LineChange(vlngEditIndex, *data_length, colPoint, polygon);
    LineSlot& edited = c.line;
    edited.parts_begin = static_cast<std::uint32_t>(part_pool_.size() / kPartStartBytes);
    // parts_held exceeds PartsCount, and only PartsCount part starts are written; CheckWritable
    // requires only held >= count.
    edited.parts_held = static_cast<std::uint32_t>(old_parts.size() + 1);
    for (const std::int32_t start : old_parts) PushPart(start);
    PushPart(0);
    edited.points_begin = static_cast<std::uint32_t>(point_pool_.size() / kPointBytes);
    edited.points_held = static_cast<std::uint32_t>(n);
    for (const MapPoint& p : colPoint) PushPoint(clsPoint{p.X, p.Y});
    Ref& slot = MutableRef(at);
    const Ref before = slot;
    slot = AddChanged(c);
    Forget(before);
    header_->FileLength = *file_length;
    // Compaction runs after the edit is complete, and its own failure is swallowed.
    CompactIfWasteful();
    return *data_length;
  } catch (...) {
    Rollback(mark);
    return FailNumber("not enough memory");
  }
}

// Example: 5000 garbage points in a pool of 9000 exceed 4096 and more than half the pool, so the
// pools are rebuilt. The changed records are laid out again in record order, with their pool
// ranges copied into fresh vectors.
void clsMainFile::CompactIfWasteful() {
  // Rebuilt when more than half of a pool (or of the changed records) is garbage; a
  // failure to allocate only means the garbage stays a while longer.
  constexpr std::size_t kMinGarbageItems = 4096;
  const std::size_t parts = part_pool_.size() / kPartStartBytes;
  const std::size_t points = point_pool_.size() / kPointBytes;
  const bool wasteful = (garbage_parts_ > kMinGarbageItems && garbage_parts_ * 2 > parts) ||
                        (garbage_points_ > kMinGarbageItems && garbage_points_ * 2 > points) ||
                        (garbage_changed_ > kMinGarbageItems && garbage_changed_ * 2 > changed_.size());
  if (!wasteful) return;
  try {
    // First everything new, then (without allocating) the references: a failure leaves
    // the object as it was.
    std::vector<Changed> live;
    std::vector<std::uint8_t> live_parts;
    std::vector<std::uint8_t> live_points;
    // The min keeps the reserve from wrapping when the count exceeds the number of slots.
    live.reserve(changed_.size() - std::min(garbage_changed_, changed_.size()));
    live_parts.reserve(part_pool_.size() - garbage_parts_ * kPartStartBytes);
    live_points.reserve(point_pool_.size() - garbage_points_ * kPointBytes);
    // Only records_ is walked: every live changed record is referenced there, so slots no record
    // refers to are left out.
    for (const Ref ref : records_) {
      if ((ref & kChanged) == 0) continue;
      Changed c = changed_[ref & kValueMask];
      if (c.kind == Kind::kLine) {
        LineSlot& s = c.line;
        const auto parts_from =
            part_pool_.begin() + static_cast<std::ptrdiff_t>(s.parts_begin * kPartStartBytes);
        const auto points_from =
            point_pool_.begin() + static_cast<std::ptrdiff_t>(s.points_begin * kPointBytes);
        s.parts_begin = static_cast<std::uint32_t>(live_parts.size() / kPartStartBytes);
        s.points_begin = static_cast<std::uint32_t>(live_points.size() / kPointBytes);
        live_parts.insert(live_parts.end(), parts_from,
                          parts_from + static_cast<std::ptrdiff_t>(s.parts_held * kPartStartBytes));
        live_points.insert(live_points.end(), points_from,
                           points_from + static_cast<std::ptrdiff_t>(s.points_held * kPointBytes));
      }
      live.push_back(c);
    }
    // The references are renumbered 0, 1, 2 … in the same order in which live was filled, which
    // keeps each one pointing at its copied entry.
    Ref next = 0;
    for (Ref& ref : records_) {
      if ((ref & kChanged) != 0) ref = kChanged | next++;
    }
    changed_ = std::move(live);
    part_pool_ = std::move(live_parts);
    point_pool_ = std::move(live_points);
    garbage_parts_ = 0;
    garbage_points_ = 0;
    garbage_changed_ = 0;
  } catch (const std::bad_alloc&) {
  }
}

// The new length is worked out before anything changes. Materialize is needed because erasing
// shifts the position of every record after this one.
bool clsMainFile::Delete(std::int32_t Index) {
  last_error_ = {};
  try {
    if (!Loaded()) return Fail(kNotRead);
    if (Index < 1 || Index > RecordCount()) return Fail(NoRecord(Index, RecordCount()), Index);
    const std::size_t at = static_cast<std::size_t>(Index - 1);
    const std::optional<std::int32_t> file_length =
        Fit32(std::int64_t{header_->FileLength} - ViewOf(at).header.DataLength - kRecordHeaderWords);
    if (!file_length) return Fail(kTooLong);
    Materialize();
    const Ref gone = records_[at];
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(at));
    Forget(gone);
    // Every record is numbered by its position again.
    for (std::size_t i = 0; i < records_.size(); ++i) {
      Ref& ref = records_[i];
      if ((ref & kChanged) != 0) {
        changed_[ref & kValueMask].header.RecordNo = static_cast<std::int32_t>(i + 1);
      } else {
        ref |= kRenumbered;
      }
    }
    header_->FileLength = *file_length;
    CompactIfWasteful();
    return true;
  } catch (...) {
    return Fail("could not delete");
  }
}

// Removes the last record without renumbering anything, since no position before it changes.
bool clsMainFile::DropLast() {
  last_error_ = {};
  try {
    if (!Loaded()) return Fail(kNotRead);
    if (Count() == 0) return Fail("no record to drop");
    const std::size_t last = Count() - 1;
    const std::optional<std::int32_t> file_length =
        Fit32(std::int64_t{header_->FileLength} - ViewOf(last).header.DataLength - kRecordHeaderWords);
    if (!file_length) return Fail(kTooLong);
    Materialize();  // only when the last record is one of the index's
    const Ref ref = records_.back();
    records_.pop_back();
    // True only when the dropped record is the last entry in changed_, as it is straight after an
    // add.
    const bool newest = (ref & kChanged) != 0 && (ref & kValueMask) + 1 == changed_.size();
    if (newest) {
      // The undo of the add just made: its storage is given back now.
      const Changed& c = changed_.back();
      // The pools are truncated only when this record's items sit at their very ends; otherwise
      // they are counted as garbage. garbage_changed_ is left alone because the slot itself is
      // popped.
      if (c.kind == Kind::kLine &&
          (std::size_t{c.line.points_begin} + c.line.points_held) * kPointBytes == point_pool_.size() &&
          (std::size_t{c.line.parts_begin} + c.line.parts_held) * kPartStartBytes == part_pool_.size()) {
        point_pool_.resize(std::size_t{c.line.points_begin} * kPointBytes);
        part_pool_.resize(std::size_t{c.line.parts_begin} * kPartStartBytes);
      } else if (c.kind == Kind::kLine) {
        garbage_parts_ += c.line.parts_held;
        garbage_points_ += c.line.points_held;
      }
      changed_.pop_back();
    } else {
      Forget(ref);
    }
    header_->FileLength = *file_length;
    return true;
  } catch (...) {
    return Fail("could not drop the last record");
  }
}

// Accumulates the bounds of every non-null record into box; on the first record of the other kind
// it stops and reports its position, from 0.
bool clsMainFile::HeldBox(Kind wanted, Box& box, std::size_t& other_kind) const {
  const std::size_t count = Count();
  for (std::size_t n = 0; n < count; ++n) {
    const View v = ViewOf(n);
    if (v.kind == Kind::kNull) continue;  // no geometry, no bounds
    if (v.kind != wanted) {
      other_kind = n;
      return false;
    }
    if (v.kind == Kind::kLine) {
      box.Take(v.line.Xmin, v.line.Ymin, v.line.Xmax, v.line.Ymax);
    } else {
      box.Take(v.point.X, v.point.Y, v.point.X, v.point.Y);
    }
  }
  return true;
}

// Recomputes the header's box from the records held; the file length is not touched.
bool clsMainFile::GetBound() {
  last_error_ = {};
  try {
    if (!header_) return Fail(kNotRead);
    const std::int32_t shape_type = header_->ShapeType;
    Box box;
    // With no records the box is set to zeros, yet the call still reports failure.
    if (Count() == 0) {
      header_->Xmin = header_->Ymin = header_->Xmax = header_->Ymax = 0.0;
      return Fail("no records to take the bounds from: the box is set to zeros");
    }
    if (shape_type == kShapePoint || shape_type == kShapePolyline || shape_type == kShapePolygon) {
      std::size_t other_kind = 0;
      if (!HeldBox(shape_type == kShapePoint ? Kind::kPoint : Kind::kLine, box, other_kind)) {
        return Fail("record " + std::to_string(other_kind + 1) + " is of another kind than shape type " +
                    std::to_string(shape_type) + " holds");
      }
    } else {
      // For other shape types the box is what Box starts with, except that x-max and y-max are set
      // to -1.
      box.xmax = -1.0;
      box.ymax = -1.0;
    }
    header_->Xmin = box.xmin;
    header_->Ymin = box.ymin;
    header_->Xmax = box.xmax;
    header_->Ymax = box.ymax;
    return true;
  } catch (...) {
    return Fail("could not compute the bounds");
  }
}

// Checks every fed line and sums the length in 64 bits before any byte is written. Example: a held
// length of 1000 and one line add OnePartLineWords for its points plus kRecordHeaderWords. header_
// itself is left unchanged.
bool clsMainFile::HeaderWith(const shape::LineFeed& feed, clsMainFileHeader& written) {
  // The box of every record and line and the file's length, as the records held plus the
  // lines added one by one would give them.
  Box box;
  std::size_t other_kind = 0;
  if (!HeldBox(Kind::kLine, box, other_kind)) {
    return Fail("record " + std::to_string(other_kind + 1) + " is of another kind than shape type " +
                std::to_string(header_->ShapeType) + " holds");
  }
  const std::size_t lines = feed.LineCount();
  if (Count() + lines >= kLineRecordLimit) return Fail(kTooLong);
  std::int64_t file_words = header_->FileLength;
  for (std::size_t k = 0; k < lines; ++k) {
    const std::span<const MapPoint> points = feed.LinePoints(k);
    if (const char* problem = LinePointsProblem(points)) {
      // A line is named by the record number it would get.
      return Fail("line " + std::to_string(Count() + k + 1) + ": " + problem);
    }
    const std::optional<std::int32_t> words = shape::OnePartLineWords(points.size(), false);
    if (!words) return Fail(kTooLong);
    file_words += std::int64_t{*words} + kRecordHeaderWords;
    if (!Fit32(file_words)) return Fail(kTooLong);
    const shape::LineBox line = shape::LineBoxOf(points);
    box.Take(line.xmin, line.ymin, line.xmax, line.ymax);
  }
  written = *header_;
  written.Xmin = box.xmin;
  written.Ymin = box.ymin;
  written.Xmax = box.xmax;
  written.Ymax = box.ymax;
  written.FileLength = static_cast<std::int32_t>(file_words);
  return true;
}

// Only a polyline layer takes fed lines, since each is laid as a polyline record.
bool clsMainFile::FileWriteWith(const shape::LineFeed& feed) {
  last_error_ = {};
  try {
    if (sFilePath.empty()) return Fail("no file to write");
    if (!header_) throw shape::ShapeError("nothing read to write");
    if (header_->ShapeType != kShapePolyline) {
      return Fail("lines can be appended to a polyline layer only, not to shape type " +
                  std::to_string(header_->ShapeType));
    }
    CheckWritable();
    // The header written; the one held keeps the length of the records held, so that the
    // same lines can be written again, and takes the box (for the index, as GetBound would).
    clsMainFileHeader written;
    if (!HeaderWith(feed, written)) return false;
    platform::FileSystem& files = platform::Files();
    const auto produce = [&](platform::ByteSink& sink) { return WriteRecords(sink, written, &feed); };
    if (!files.WriteFileFrom(sFilePath, produce, write_sync_, write_placing_)) {
      return Fail("could not be written: " + files.LastError().Message());
    }
    // On success only the box is copied into header_; the file length and the records held stay,
    // so the feed is written but not held.
    header_->Xmin = written.Xmin;
    header_->Ymin = written.Ymin;
    header_->Xmax = written.Xmax;
    header_->Ymax = written.Ymax;
    return true;
  } catch (const std::exception& e) {
    return Fail(std::string("not written: ") + e.what());
  } catch (...) {
    return Fail("not written");
  }
}

// Out of range gives false rather than a failure.
bool clsMainFile::IsNull(std::int32_t index) const {
  return index >= 1 && index <= RecordCount() && KindAt(static_cast<std::size_t>(index - 1)) == Kind::kNull;
}

// A record as read is saved as its file position. A changed one is saved as the bare kChanged
// marker with a copy of its slot and pool bytes, because compaction may move or drop them. The
// file length at this moment is saved too.
std::optional<clsMainFile::RecordSnapshot> clsMainFile::Snapshot(std::int32_t index) const {
  if (!Loaded() || index < 1 || index > RecordCount()) return std::nullopt;
  try {
    const Ref ref = RefAt(static_cast<std::size_t>(index - 1));
    RecordSnapshot saved;
    saved.file_length_ = header_->FileLength;
    saved.ref_ = ref;
    if ((ref & kChanged) != 0) {
      saved.ref_ = kChanged;
      saved.changed_ = changed_[ref & kValueMask];
      if (saved.changed_.kind == Kind::kLine) {
        const LineSlot& s = saved.changed_.line;
        const auto parts_from =
            part_pool_.begin() + static_cast<std::ptrdiff_t>(s.parts_begin * kPartStartBytes);
        const auto points_from =
            point_pool_.begin() + static_cast<std::ptrdiff_t>(s.points_begin * kPointBytes);
        saved.parts_.assign(parts_from,
                            parts_from + static_cast<std::ptrdiff_t>(s.parts_held * kPartStartBytes));
        saved.points_.assign(points_from,
                             points_from + static_cast<std::ptrdiff_t>(s.points_held * kPointBytes));
      }
    }
    return saved;
  } catch (...) {
    return std::nullopt;
  }
}

// The kinds must agree before the slot is replaced; the pool items are appended again and the old
// record is counted as garbage.
bool clsMainFile::Restore(std::int32_t index, const RecordSnapshot& saved) {
  last_error_ = {};
  if (!Loaded()) return Fail(kNotRead);
  if (index < 1 || index > RecordCount()) return Fail(NoRecord(index, RecordCount()), index);
  const std::size_t at = static_cast<std::size_t>(index - 1);
  const Mark mark = Save();
  try {
    const Kind current = KindAt(at);
    Kind saved_kind = saved.changed_.kind;
    // A saved position is decoded again to learn its kind; a decode failure refuses the restore.
    if (saved.ref_ != kChanged) {
      shape::codec::DecodedRecord r;
      if (!shape::codec::DecodeRecord(file_.Bytes(), saved.ref_ & kValueMask, header_->ShapeType, r)
               .empty()) {
        return Fail("record " + std::to_string(index) + " is not of the kind the snapshot holds", index);
      }
      saved_kind = r.kind == shape::codec::Kind::kPoint  ? Kind::kPoint
                   : r.kind == shape::codec::Kind::kLine ? Kind::kLine
                                                         : Kind::kNull;
    }
    // A null shape that an edit gave geometry loses it again; otherwise the kinds agree.
    if (saved_kind != Kind::kNull && saved_kind != current) {
      return Fail("record " + std::to_string(index) + " is not of the kind the snapshot holds", index);
    }
    Ref restored = saved.ref_;
    if (saved.ref_ == kChanged) {
      if (part_pool_.size() / kPartStartBytes + saved.parts_.size() / kPartStartBytes > kPoolLimitItems ||
          point_pool_.size() / kPointBytes + saved.points_.size() / kPointBytes > kPoolLimitItems) {
        return Fail(kTooLong);
      }
      Changed c = saved.changed_;
      c.line.parts_begin = static_cast<std::uint32_t>(part_pool_.size() / kPartStartBytes);
      c.line.points_begin = static_cast<std::uint32_t>(point_pool_.size() / kPointBytes);
      part_pool_.insert(part_pool_.end(), saved.parts_.begin(), saved.parts_.end());
      point_pool_.insert(point_pool_.end(), saved.points_.begin(), saved.points_.end());
      restored = AddChanged(c);
    }
    Ref& slot = MutableRef(at);
    const Ref before = slot;
    slot = restored;
    Forget(before);
    // The length set is the one taken with the snapshot, not one derived from the records now
    // held.
    header_->FileLength = saved.file_length_;
  } catch (...) {
    Rollback(mark);
    return Fail("not enough memory");
  }
  // Compaction runs outside the try; it catches its own failure to allocate.
  CompactIfWasteful();
  return true;
}

// A copy of the header, with the position as its number for a renumbered record.
std::optional<clsMainRecordHeader> clsMainFile::RecordHeader(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) return std::nullopt;
  return ViewOf(static_cast<std::size_t>(index - 1)).header;
}

std::optional<clsMainRecordPoint> clsMainFile::PointRecord(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) return std::nullopt;
  const View v = ViewOf(static_cast<std::size_t>(index - 1));
  if (v.kind != Kind::kPoint) return std::nullopt;
  return v.point;
}

// The parts and points of the line returned are built from pointers into the pools or the file
// bytes, as ViewOf makes them.
std::optional<clsMainRecordLine> clsMainFile::LineRecord(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) return std::nullopt;
  const View v = ViewOf(static_cast<std::size_t>(index - 1));
  if (v.kind != Kind::kLine) return std::nullopt;
  return v.line;
}
