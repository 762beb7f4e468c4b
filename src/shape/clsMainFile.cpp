#include "shape/clsMainFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "common/Bytes.h"
#include "platform/FileBuffer.h"
#include "platform/FileSystem.h"
#include "shape/MainFileReader.h"
#include "shape/ShapeCodec.h"
#include "shape/ShapeError.h"
#include "shape/ShapeLayout.h"

namespace {

using namespace shape::layout;

bool AllFinite(const PointCollection& points) {
  return std::all_of(points.begin(), points.end(),
                     [](const MapPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); });
}

// The value when it fits a signed 32-bit integer.
std::optional<std::int32_t> Fit32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

constexpr std::size_t kPoolLimitItems = std::numeric_limits<std::uint32_t>::max();
// Records between two hints that the consumed part of the read buffer can go.
constexpr std::size_t kReleaseEveryRecords = 4096;

// The index beside a main file: same name, extension .shx in the case of .shp.
std::string IndexPathBeside(const std::string& shp) {
  if (shp.size() < 4 || shp[shp.size() - 4] != '.') return {};
  const std::string ext = shp.substr(shp.size() - 3);
  if (ext == "shp") return shp.substr(0, shp.size() - 3) + "shx";
  if (ext == "SHP") return shp.substr(0, shp.size() - 3) + "SHX";
  return {};
}

}  // namespace

void clsMainFile::Clear() {
  header_.reset();
  entries_ = {};
  points_ = {};
  lines_ = {};
  part_pool_ = {};
  point_pool_ = {};
  tail_pool_ = {};
  garbage_parts_ = 0;
  garbage_points_ = 0;
}

std::int32_t clsMainFile::Fail(const std::string& what) {
  try {
    last_error_ = ReportPath() + ": " + what;
  } catch (...) {
    last_error_.clear();
  }
  return 0;
}

bool clsMainFile::Init(const std::string& sPath) {
  last_error_.clear();
  try {
    Clear();
    if (sPath.empty() || !platform::Files().FileExists(sPath)) {
      last_error_ = (report_path_.empty() ? sPath : report_path_) + ": No such file or directory";
      return false;
    }
    sFilePath = sPath;
    return true;
  } catch (...) {
    return Fail("could not be looked at");
  }
}

bool clsMainFile::FileRead() { return Read(static_cast<int>(shape::ReadMode::kWhole)); }
bool clsMainFile::FileReadUpToDamage() { return Read(static_cast<int>(shape::ReadMode::kUpToDamage)); }

bool clsMainFile::Read(int mode) {
  last_error_.clear();
  try {
    Clear();
    if (sFilePath.empty() || !platform::Files().FileExists(sFilePath)) return Fail("No such file or directory");
    std::optional<platform::FileBuffer> buffer = platform::Files().ReadFile(sFilePath);
    if (!buffer) return Fail("could not be read");
    // The index beside the file, when there is one, is read to check where the records are.
    const std::string index_path = IndexPathBeside(sFilePath);
    std::optional<platform::FileBuffer> index;
    if (!index_path.empty() && platform::Files().FileExists(index_path)) {
      index = platform::Files().ReadFile(index_path);
      if (!index) return Fail("its index could not be read");
    }
    std::optional<std::span<const std::uint8_t>> index_bytes;
    if (index) index_bytes = index->Bytes();
    shape::MainFileScan scan = shape::ScanMainFile(buffer->Bytes(), index_bytes, static_cast<shape::ReadMode>(mode));
    index.reset();
    if (!scan.ok) return Fail(scan.reason);
    if (scan.record_at.size() >= kLineBit || scan.parts_total > kPoolLimitItems ||
        scan.points_total > kPoolLimitItems || scan.tail_total > kPoolLimitItems) {
      return Fail("more records or vertices than the engine holds");
    }
    header_ = scan.header;
    StoreRecords(*buffer, scan.record_at, scan.parts_total, scan.points_total, scan.tail_total);
    if (!scan.reason.empty()) Fail(scan.reason);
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

void clsMainFile::StoreRecords(platform::FileBuffer& buffer, const std::vector<std::size_t>& record_at,
                               std::size_t parts, std::size_t points, std::size_t tail) {
  const std::span<const std::uint8_t> bytes = buffer.Bytes();
  const std::int32_t type = header_->ShapeType;
  // Every vector is reserved once and exactly, from counts the bytes present justify.
  entries_.reserve(record_at.size());
  if (type == kShapePoint) points_.reserve(record_at.size());
  if (type == kShapePolyline || type == kShapePolygon) lines_.reserve(record_at.size());
  part_pool_.reserve(parts);
  point_pool_.reserve(points);
  tail_pool_.reserve(tail);
  shape::codec::DecodedRecord r;
  for (std::size_t n = 0; n < record_at.size(); ++n) {
    // Records found through the index may stand in any order: only in file order may the
    // bytes before one be handed back.
    if (n % kReleaseEveryRecords == 0 && (n == 0 || record_at[n] > record_at[n - 1])) {
      buffer.ReleaseBefore(record_at[n]);
    }
    const std::string why = shape::codec::DecodeRecord(bytes, record_at[n], type, r);
    if (!why.empty()) throw shape::ShapeError(why);  // the scan found it sound: cannot happen
    Entry entry;
    entry.header = r.header;
    entry.as_read = true;
    entry.tail_begin = static_cast<std::uint32_t>(tail_pool_.size());
    entry.tail_bytes = static_cast<std::uint32_t>(r.tail.size());
    tail_pool_.insert(tail_pool_.end(), r.tail.begin(), r.tail.end());
    if (r.kind == shape::codec::Kind::kPoint) {
      entry.shape = static_cast<ShapeRef>(points_.size());
      points_.push_back(clsMainRecordPoint{r.shape_type, r.X, r.Y});
    } else if (r.kind == shape::codec::Kind::kLine) {
      LineSlot slot;
      slot.ShapeType = r.shape_type;
      slot.Xmin = r.Xmin;
      slot.Ymin = r.Ymin;
      slot.Xmax = r.Xmax;
      slot.Ymax = r.Ymax;
      slot.PartsCount = r.parts;
      slot.PointsCount = r.points;
      slot.parts_begin = static_cast<std::uint32_t>(part_pool_.size());
      slot.parts_held = static_cast<std::uint32_t>(r.parts);
      for (std::int32_t i = 0; i < r.parts; ++i) part_pool_.push_back(r.PartStart(i));
      slot.points_begin = static_cast<std::uint32_t>(point_pool_.size());
      slot.points_held = static_cast<std::uint32_t>(r.points);
      for (std::int32_t i = 0; i < r.points; ++i) point_pool_.push_back(r.Vertex(i));
      entry.shape = kLineBit | static_cast<ShapeRef>(lines_.size());
      lines_.push_back(slot);
    }
    entries_.push_back(entry);
  }
}

std::vector<std::uint8_t> clsMainFile::BuildBytes() const {
  namespace codec = shape::codec;
  if (!header_) throw shape::ShapeError("nothing read to write");
  const std::int32_t shape_type = header_->ShapeType;
  const bool is_point = shape_type == kShapePoint;
  const bool is_line = shape_type == kShapePolyline || shape_type == kShapePolygon;
  const bool closes_ring = shape_type == kShapePolygon;

  // Check every record and size the file before a byte is written, so that a record the
  // writer cannot write fails the call without touching the file on disk.
  std::size_t total = kFileHeaderBytes;
  for (std::size_t n = 0; n < entries_.size(); ++n) {
    const Entry& entry = entries_[n];
    const std::string record = "record " + std::to_string(n + 1) + ": ";
    if (entry.shape == kNullShape) {
      total += codec::NullRecordBytes();
    } else if ((entry.shape & kLineBit) == 0) {
      if (!is_point) throw shape::ShapeError(record + "a point in a layer of shape type " + std::to_string(shape_type));
      total += codec::PointRecordBytes();
    } else {
      if (!is_line) {
        throw shape::ShapeError(record + "a polyline or polygon in a layer of shape type " + std::to_string(shape_type));
      }
      const LineSlot& s = lines_[entry.shape & ~kLineBit];
      const std::size_t parts = s.PartsCount > 0 ? static_cast<std::size_t>(s.PartsCount) : 0;
      const std::size_t points = s.PointsCount > 0 ? static_cast<std::size_t>(s.PointsCount) : 0;
      // A polygon built here has its last point written as a copy of its first: it needs
      // point 1 and points 1 to PointsCount - 1.  One read from the file is written as read.
      const bool copies_first = closes_ring && !entry.as_read;
      const std::size_t points_needed = copies_first && points > 0 ? std::max<std::size_t>(points - 1, 1) : points;
      if (s.parts_held < parts || s.points_held < points_needed) {
        throw shape::ShapeError(record + "holds fewer part starts or points than its counts");
      }
      total += codec::LineRecordBytes(parts, points);
    }
    total += entry.tail_bytes;
  }

  std::vector<std::uint8_t> out(total);
  shape::WriteFileHeader(*header_, out);
  std::uint8_t* w = out.data() + kFileHeaderBytes;
  const std::span<const std::uint8_t> tails(tail_pool_);
  for (const Entry& entry : entries_) {
    w = codec::EncodeRecordHeader(w, entry.header);
    if (entry.shape == kNullShape) {
      w = codec::EncodeNull(w, 0);
    } else if ((entry.shape & kLineBit) == 0) {
      w = codec::EncodePoint(w, points_[entry.shape]);
    } else {
      const LineSlot& s = lines_[entry.shape & ~kLineBit];
      w = codec::EncodeLineFixed(w, s.ShapeType, s.Xmin, s.Ymin, s.Xmax, s.Ymax, s.PartsCount, s.PointsCount);
      for (std::int32_t i = 0; i < s.PartsCount; ++i) {
        w = codec::EncodePartStart(w, part_pool_[s.parts_begin + static_cast<std::uint32_t>(i)]);
      }
      const bool copies_first = closes_ring && !entry.as_read;
      for (std::int32_t i = 0; i < s.PointsCount; ++i) {
        const bool ring_end = copies_first && i == s.PointsCount - 1;
        w = codec::EncodeVertex(w, point_pool_[s.points_begin + (ring_end ? 0u : static_cast<std::uint32_t>(i))]);
      }
    }
    w = codec::EncodeBytes(w, tails.subspan(entry.tail_begin, entry.tail_bytes));
  }
  return out;
}

bool clsMainFile::FileWrite() {
  last_error_.clear();
  try {
    if (sFilePath.empty()) return Fail("no file to write");
    const std::vector<std::uint8_t> out = BuildBytes();
    platform::FileSystem& files = platform::Files();
    // Replaced in one step: a failed write leaves the file as it was.
    if (!files.WriteFile(sFilePath, out)) return Fail("could not be written: " + files.LastError());
    return true;
  } catch (const std::exception& e) {
    return Fail(std::string("not written: ") + e.what());
  } catch (...) {
    return Fail("not written");
  }
}

clsMainFile::Mark clsMainFile::Save() const {
  return Mark{entries_.size(),    points_.size(), lines_.size(),  part_pool_.size(),
              point_pool_.size(), garbage_parts_, garbage_points_};
}

void clsMainFile::Rollback(const Mark& mark) {
  entries_.resize(mark.entries);
  points_.resize(mark.points);
  lines_.resize(mark.lines);
  part_pool_.resize(mark.part_pool);
  point_pool_.resize(mark.point_pool);
  garbage_parts_ = mark.garbage_parts;
  garbage_points_ = mark.garbage_points;
}

namespace {

constexpr const char* kNotRead = "nothing read (FileRead failed or was not called)";
constexpr const char* kNotFinite = "a point without finite coordinates";
constexpr const char* kNoPoints = "no points given";
constexpr const char* kTooLong = "the file would exceed 2^31 words";

// Content length of a one-part line or polygon of n map points, when it fits 32 bits.
std::optional<std::int32_t> LineContentWords(long n, bool polygon) {
  const std::int64_t points_count = std::int64_t{n} + (polygon ? 1 : 0);
  return Fit32(kLineFixedWords + std::int64_t{1} * kPartStartWords + points_count * kPointWords);
}

// The box of a point collection (item 1 first, then every point in order).
void SetBox(const PointCollection& colPoint, double& xmin, double& xmax, double& ymin, double& ymax) {
  const MapPoint& first = colPoint.Item(1);
  xmin = xmax = first.X;
  ymin = ymax = first.Y;
  for (const MapPoint& p : colPoint) {
    if (p.X < xmin) xmin = p.X;
    if (p.X > xmax) xmax = p.X;
    if (p.Y < ymin) ymin = p.Y;
    if (p.Y > ymax) ymax = p.Y;
  }
}

std::string NoRecord(std::int32_t index, std::int32_t count) {
  return "no record " + std::to_string(index) + " (the layer holds " + std::to_string(count) + ")";
}

}  // namespace

std::int32_t clsMainFile::AddPoint(const MapPoint& vemoPoint) {
  last_error_.clear();
  if (!Loaded()) return Fail(kNotRead);
  if (!std::isfinite(vemoPoint.X) || !std::isfinite(vemoPoint.Y)) return Fail(kNotFinite);
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + kPointContentWords + kRecordHeaderWords);
  if (!file_length || entries_.size() + 1 >= kLineBit) return Fail(kTooLong);
  const Mark mark = Save();
  try {
    Entry entry;
    entry.header.RecordNo = RecordCount() + 1;
    entry.header.DataLength = kPointContentWords;
    entry.shape = static_cast<ShapeRef>(points_.size());
    points_.push_back(clsMainRecordPoint{header_->ShapeType, vemoPoint.X, vemoPoint.Y});
    entries_.push_back(entry);
    header_->FileLength = *file_length;
    return kPointContentWords;
  } catch (...) {
    Rollback(mark);
    return Fail("not enough memory");
  }
}

std::int32_t clsMainFile::AddLine(const PointCollection& colPoint) { return AddShapeLine(colPoint, false); }
std::int32_t clsMainFile::AddPolygon(const PointCollection& colPoint) { return AddShapeLine(colPoint, true); }
std::int32_t clsMainFile::EditLine(const PointCollection& colPoint, std::int32_t vlngEditIndex) {
  return EditShapeLine(colPoint, vlngEditIndex, false);
}
std::int32_t clsMainFile::EditPolygon(const PointCollection& colPoint, std::int32_t vlngEditIndex) {
  return EditShapeLine(colPoint, vlngEditIndex, true);
}

std::int32_t clsMainFile::AddShapeLine(const PointCollection& colPoint, bool polygon) {
  last_error_.clear();
  if (!Loaded()) return Fail(kNotRead);
  if (colPoint.Count() < 1) return Fail(kNoPoints);
  if (!AllFinite(colPoint)) return Fail(kNotFinite);
  const std::optional<std::int32_t> data_length = LineContentWords(colPoint.Count(), polygon);
  if (!data_length) return Fail(kTooLong);
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + *data_length + kRecordHeaderWords);
  const std::size_t n = static_cast<std::size_t>(colPoint.Count());
  if (!file_length || entries_.size() + 1 >= kLineBit || point_pool_.size() + n > kPoolLimitItems ||
      part_pool_.size() + 1 > kPoolLimitItems) {
    return Fail(kTooLong);
  }
  const Mark mark = Save();
  try {
    LineSlot slot;
    slot.ShapeType = header_->ShapeType;
    slot.PartsCount = 1;
    slot.PointsCount = static_cast<std::int32_t>(colPoint.Count() + (polygon ? 1 : 0));
    SetBox(colPoint, slot.Xmin, slot.Xmax, slot.Ymin, slot.Ymax);
    slot.points_begin = static_cast<std::uint32_t>(point_pool_.size());
    slot.points_held = static_cast<std::uint32_t>(n);
    for (const MapPoint& p : colPoint) point_pool_.push_back(clsPoint{p.X, p.Y});
    slot.parts_begin = static_cast<std::uint32_t>(part_pool_.size());
    slot.parts_held = 1;
    part_pool_.push_back(0);
    Entry entry;
    entry.header.RecordNo = static_cast<std::int32_t>(entries_.size()) + 1;
    entry.header.DataLength = *data_length;
    entry.shape = kLineBit | static_cast<ShapeRef>(lines_.size());
    lines_.push_back(slot);
    entries_.push_back(entry);
    header_->FileLength = *file_length;
    return *data_length;
  } catch (...) {
    Rollback(mark);
    return Fail("not enough memory");
  }
}

std::int32_t clsMainFile::EditPoint(const MapPoint& vemoPoint, std::int32_t vlngEditIndex) {
  last_error_.clear();
  try {
    return EditPointChecked(vemoPoint, vlngEditIndex);
  } catch (...) {
    return Fail("not enough memory");
  }
}

std::int32_t clsMainFile::EditPointChecked(const MapPoint& vemoPoint, std::int32_t vlngEditIndex) {
  if (!Loaded()) return Fail(kNotRead);
  if (vlngEditIndex < 1 || vlngEditIndex > RecordCount()) return Fail(NoRecord(vlngEditIndex, RecordCount()));
  if (!std::isfinite(vemoPoint.X) || !std::isfinite(vemoPoint.Y)) return Fail(kNotFinite);
  Entry& entry = entries_[static_cast<std::size_t>(vlngEditIndex - 1)];
  if (entry.shape != kNullShape && (entry.shape & kLineBit) != 0) {
    return Fail("record " + std::to_string(vlngEditIndex) + " is a polyline or polygon, not a point");
  }
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + kPointContentWords - entry.header.DataLength);
  if (!file_length) return Fail(kTooLong);
  const clsMainRecordPoint point{header_->ShapeType, vemoPoint.X, vemoPoint.Y};
  if (entry.shape == kNullShape) {  // a null shape gets its geometry
    points_.push_back(point);
    entry.shape = static_cast<ShapeRef>(points_.size() - 1);
  } else {
    points_[entry.shape] = point;
  }
  entry.header.RecordNo = vlngEditIndex;
  entry.header.DataLength = kPointContentWords;
  entry.as_read = false;
  entry.tail_bytes = 0;
  header_->FileLength = *file_length;
  return kPointContentWords;
}

std::int32_t clsMainFile::EditShapeLine(const PointCollection& colPoint, std::int32_t vlngEditIndex,
                                        bool polygon) {
  last_error_.clear();
  if (!Loaded()) return Fail(kNotRead);
  if (vlngEditIndex < 1 || vlngEditIndex > RecordCount()) return Fail(NoRecord(vlngEditIndex, RecordCount()));
  if (colPoint.Count() < 1) return Fail(kNoPoints);
  if (!AllFinite(colPoint)) return Fail(kNotFinite);
  Entry& entry = entries_[static_cast<std::size_t>(vlngEditIndex - 1)];
  if (entry.shape != kNullShape && (entry.shape & kLineBit) == 0) {
    return Fail("record " + std::to_string(vlngEditIndex) + " is a point, not a polyline or polygon");
  }
  const bool was_null = entry.shape == kNullShape;
  const LineSlot old = was_null ? LineSlot{} : lines_[entry.shape & ~kLineBit];
  const std::optional<std::int32_t> data_length = LineContentWords(colPoint.Count(), polygon);
  if (!data_length) return Fail(kTooLong);
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + *data_length - entry.header.DataLength);
  const std::size_t n = static_cast<std::size_t>(colPoint.Count());
  if (!file_length || point_pool_.size() + n > kPoolLimitItems ||
      part_pool_.size() + old.parts_held + 1 > kPoolLimitItems) {
    return Fail(kTooLong);
  }
  const Mark mark = Save();
  try {
    // New ranges go to the end of the pools; the old ones become garbage.  The record's
    // part starts are kept and get one more 0, as a replaced record always has.
    LineSlot edited = old;
    edited.ShapeType = header_->ShapeType;
    edited.PartsCount = 1;
    edited.PointsCount = static_cast<std::int32_t>(colPoint.Count() + (polygon ? 1 : 0));
    SetBox(colPoint, edited.Xmin, edited.Xmax, edited.Ymin, edited.Ymax);
    part_pool_.reserve(part_pool_.size() + old.parts_held + 1);
    edited.parts_begin = static_cast<std::uint32_t>(part_pool_.size());
    edited.parts_held = old.parts_held + 1;
    for (std::uint32_t i = 0; i < old.parts_held; ++i) part_pool_.push_back(part_pool_[old.parts_begin + i]);
    part_pool_.push_back(0);
    edited.points_begin = static_cast<std::uint32_t>(point_pool_.size());
    edited.points_held = static_cast<std::uint32_t>(n);
    for (const MapPoint& p : colPoint) point_pool_.push_back(clsPoint{p.X, p.Y});
    if (was_null) {  // a null shape gets its geometry
      lines_.push_back(edited);
      entry.shape = kLineBit | static_cast<ShapeRef>(lines_.size() - 1);
    } else {
      ReleaseRanges(old);
      lines_[entry.shape & ~kLineBit] = edited;
    }
    entry.header.RecordNo = vlngEditIndex;
    entry.header.DataLength = *data_length;
    entry.as_read = false;
    entry.tail_bytes = 0;
    header_->FileLength = *file_length;
  } catch (...) {
    Rollback(mark);
    return Fail("not enough memory");
  }
  CompactPoolsIfWasteful();
  return *data_length;
}

void clsMainFile::ReleaseRanges(const LineSlot& slot) {
  garbage_parts_ += slot.parts_held;
  garbage_points_ += slot.points_held;
}

void clsMainFile::CompactPoolsIfWasteful() {
  // Rebuilt when more than half of a pool is garbage; a failure to allocate only means
  // the garbage stays a while longer.
  constexpr std::size_t kMinGarbageItems = 4096;
  const bool parts_wasteful = garbage_parts_ > kMinGarbageItems && garbage_parts_ * 2 > part_pool_.size();
  const bool points_wasteful = garbage_points_ > kMinGarbageItems && garbage_points_ * 2 > point_pool_.size();
  if (!parts_wasteful && !points_wasteful) return;
  try {
    std::vector<std::int32_t> parts;
    std::vector<clsPoint> points;
    parts.reserve(part_pool_.size() - garbage_parts_);
    points.reserve(point_pool_.size() - garbage_points_);
    std::vector<LineSlot> lines = lines_;
    for (LineSlot& s : lines) {
      const auto parts_from = part_pool_.begin() + s.parts_begin;
      const auto points_from = point_pool_.begin() + s.points_begin;
      s.parts_begin = static_cast<std::uint32_t>(parts.size());
      s.points_begin = static_cast<std::uint32_t>(points.size());
      parts.insert(parts.end(), parts_from, parts_from + s.parts_held);
      points.insert(points.end(), points_from, points_from + s.points_held);
    }
    part_pool_ = std::move(parts);
    point_pool_ = std::move(points);
    lines_ = std::move(lines);
    garbage_parts_ = 0;
    garbage_points_ = 0;
  } catch (const std::bad_alloc&) {
  }
}

void clsMainFile::EraseShape(ShapeRef ref) {
  if (ref == kNullShape) return;
  const bool is_line = (ref & kLineBit) != 0;
  const ShapeRef index = ref & ~kLineBit;
  if (is_line) {
    const LineSlot& slot = lines_[index];
    // Ranges at the very end of the pools (the last record added) are given back now.
    if (slot.points_begin + slot.points_held == point_pool_.size()) {
      point_pool_.resize(slot.points_begin);
    } else {
      garbage_points_ += slot.points_held;
    }
    if (slot.parts_begin + slot.parts_held == part_pool_.size()) {
      part_pool_.resize(slot.parts_begin);
    } else {
      garbage_parts_ += slot.parts_held;
    }
    lines_.erase(lines_.begin() + index);
  } else {
    points_.erase(points_.begin() + index);
  }
  for (Entry& e : entries_) {
    if (e.shape != kNullShape && ((e.shape & kLineBit) != 0) == is_line && (e.shape & ~kLineBit) > index) --e.shape;
  }
}

bool clsMainFile::Delete(std::int32_t Index) {
  last_error_.clear();
  try {
    if (!Loaded()) return Fail(kNotRead);
    if (Index < 1 || Index > RecordCount()) return Fail(NoRecord(Index, RecordCount()));
    const std::size_t at = static_cast<std::size_t>(Index - 1);
    const std::optional<std::int32_t> file_length =
        Fit32(std::int64_t{header_->FileLength} - entries_[at].header.DataLength - kRecordHeaderWords);
    if (!file_length) return Fail(kTooLong);
    const ShapeRef ref = entries_[at].shape;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    EraseShape(ref);
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].header.RecordNo = static_cast<std::int32_t>(i + 1);
    header_->FileLength = *file_length;
    CompactPoolsIfWasteful();
    return true;
  } catch (...) {
    return Fail("could not delete");
  }
}

bool clsMainFile::DropLast() {
  last_error_.clear();
  if (!Loaded()) return Fail(kNotRead);
  if (entries_.empty()) return Fail("no record to drop");
  const Entry last = entries_.back();
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} - last.header.DataLength - kRecordHeaderWords);
  if (!file_length) return Fail(kTooLong);
  entries_.pop_back();
  EraseShape(last.shape);
  header_->FileLength = *file_length;
  return true;
}

bool clsMainFile::GetBound() {
  last_error_.clear();
  if (!header_) return Fail(kNotRead);
  const std::int32_t shape_type = header_->ShapeType;
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;
  if (entries_.empty()) {
    header_->Xmin = header_->Ymin = header_->Xmax = header_->Ymax = 0.0;
    return Fail("no records to take the bounds from: the box is set to zeros");
  }
  if (shape_type == kShapePoint || shape_type == kShapePolyline || shape_type == kShapePolygon) {
    const bool want_line = shape_type != kShapePoint;
    bool first = true;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
      const Entry& e = entries_[n];
      if (e.shape == kNullShape) continue;  // no geometry, no bounds
      if (((e.shape & kLineBit) != 0) != want_line) {
        return Fail("record " + std::to_string(n + 1) + " is of another kind than shape type " +
                    std::to_string(shape_type) + " holds");
      }
      double rxmin, rxmax, rymin, rymax;
      if (want_line) {
        const LineSlot& s = lines_[e.shape & ~kLineBit];
        rxmin = s.Xmin, rxmax = s.Xmax, rymin = s.Ymin, rymax = s.Ymax;
      } else {
        const clsMainRecordPoint& p = points_[e.shape];
        rxmin = rxmax = p.X;
        rymin = rymax = p.Y;
      }
      if (first) {
        xmin = rxmin, xmax = rxmax, ymin = rymin, ymax = rymax;
        first = false;
      }
      if (rxmin < xmin) xmin = rxmin;
      if (rxmax > xmax) xmax = rxmax;
      if (rymin < ymin) ymin = rymin;
      if (rymax > ymax) ymax = rymax;
    }
  } else {
    xmax = -1.0;
    ymax = -1.0;
  }
  header_->Xmin = xmin;
  header_->Ymin = ymin;
  header_->Xmax = xmax;
  header_->Ymax = ymax;
  return true;
}

bool clsMainFile::IsNull(std::int32_t index) const {
  return index >= 1 && index <= RecordCount() && entries_[static_cast<std::size_t>(index - 1)].shape == kNullShape;
}

std::optional<clsMainFile::RecordSnapshot> clsMainFile::Snapshot(std::int32_t index) const {
  if (!Loaded() || index < 1 || index > RecordCount()) return std::nullopt;
  try {
    const Entry& e = entries_[static_cast<std::size_t>(index - 1)];
    RecordSnapshot saved;
    saved.header_ = e.header;
    saved.file_length_ = header_->FileLength;
    saved.has_shape_ = e.shape != kNullShape;
    saved.is_line_ = saved.has_shape_ && (e.shape & kLineBit) != 0;
    saved.tail_begin_ = e.tail_begin;
    saved.tail_bytes_ = e.tail_bytes;
    saved.as_read_ = e.as_read;
    if (saved.is_line_) {
      saved.line_ = lines_[e.shape & ~kLineBit];
      const auto parts_from = part_pool_.begin() + saved.line_.parts_begin;
      const auto points_from = point_pool_.begin() + saved.line_.points_begin;
      saved.parts_.assign(parts_from, parts_from + saved.line_.parts_held);
      saved.points_.assign(points_from, points_from + saved.line_.points_held);
    } else if (saved.has_shape_) {
      saved.point_ = points_[e.shape];
    }
    return saved;
  } catch (...) {
    return std::nullopt;
  }
}

bool clsMainFile::Restore(std::int32_t index, const RecordSnapshot& saved) {
  last_error_.clear();
  if (!Loaded()) return Fail(kNotRead);
  if (index < 1 || index > RecordCount()) return Fail(NoRecord(index, RecordCount()));
  Entry& entry = entries_[static_cast<std::size_t>(index - 1)];
  const bool has_shape = entry.shape != kNullShape;
  const bool is_line = has_shape && (entry.shape & kLineBit) != 0;
  if (!saved.has_shape_) {
    // A null shape that an edit gave geometry: the geometry goes again.
    const ShapeRef ref = entry.shape;
    entry.shape = kNullShape;
    EraseShape(ref);
  } else if (has_shape != saved.has_shape_ || is_line != saved.is_line_) {
    return Fail("record " + std::to_string(index) + " is not of the kind the snapshot holds");
  } else if (is_line) {
    if (part_pool_.size() + saved.parts_.size() > kPoolLimitItems ||
        point_pool_.size() + saved.points_.size() > kPoolLimitItems) {
      return Fail(kTooLong);
    }
    const Mark mark = Save();
    try {
      LineSlot& slot = lines_[entry.shape & ~kLineBit];
      LineSlot restored = saved.line_;
      restored.parts_begin = static_cast<std::uint32_t>(part_pool_.size());
      restored.points_begin = static_cast<std::uint32_t>(point_pool_.size());
      part_pool_.insert(part_pool_.end(), saved.parts_.begin(), saved.parts_.end());
      point_pool_.insert(point_pool_.end(), saved.points_.begin(), saved.points_.end());
      ReleaseRanges(slot);
      slot = restored;
    } catch (...) {
      Rollback(mark);
      return Fail("not enough memory");
    }
  } else {
    points_[entry.shape] = saved.point_;
  }
  entry.header = saved.header_;
  entry.tail_begin = saved.tail_begin_;  // padding is never freed from its pool
  entry.tail_bytes = saved.tail_bytes_;
  entry.as_read = saved.as_read_;
  header_->FileLength = saved.file_length_;
  CompactPoolsIfWasteful();
  return true;
}

const clsMainRecordHeader* clsMainFile::RecordHeader(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) return nullptr;
  return &entries_[static_cast<std::size_t>(index - 1)].header;
}

std::optional<clsMainRecordPoint> clsMainFile::PointRecord(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) return std::nullopt;
  const ShapeRef ref = entries_[static_cast<std::size_t>(index - 1)].shape;
  if (ref == kNullShape || (ref & kLineBit) != 0) return std::nullopt;
  return points_[ref];
}

std::optional<clsMainRecordLine> clsMainFile::LineRecord(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) return std::nullopt;
  const ShapeRef ref = entries_[static_cast<std::size_t>(index - 1)].shape;
  if (ref == kNullShape || (ref & kLineBit) == 0) return std::nullopt;
  const LineSlot& s = lines_[ref & ~kLineBit];
  clsMainRecordLine view;
  view.ShapeType = s.ShapeType;
  view.Xmin = s.Xmin;
  view.Xmax = s.Xmax;
  view.Ymin = s.Ymin;
  view.Ymax = s.Ymax;
  view.PartsCount = s.PartsCount;
  view.PointsCount = s.PointsCount;
  view.Parts = std::span<const std::int32_t>(part_pool_).subspan(s.parts_begin, s.parts_held);
  view.Points = std::span<const clsPoint>(point_pool_).subspan(s.points_begin, s.points_held);
  return view;
}
