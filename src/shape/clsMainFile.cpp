#include "shape/clsMainFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/Bytes.h"
#include "platform/FileBuffer.h"
#include "platform/FileSystem.h"
#include "shape/ByteOrder.h"
#include "shape/ShapeError.h"
#include "shape/ShapeLayout.h"

namespace {

using namespace shape::layout;

// Where a polyline or polygon record sits in the bytes and how much of it is present.
// A count that promises more bytes than remain cuts the record short: it keeps the whole
// part starts and points that are present and reading stops after it.  Missing bytes of
// the 44-byte fixed part read as zero.
struct LineExtent {
  // The fixed part: in the buffer at fixed_at, or in `padded` when cut short.
  std::size_t fixed_at = 0;
  bool fixed_in_buffer = false;
  std::array<std::uint8_t, kLineFixedBytes> padded;
  const std::uint8_t* Fixed(const std::uint8_t* data) const { return fixed_in_buffer ? data + fixed_at : padded.data(); }
  std::size_t parts_at = 0;
  std::uint32_t parts_kept = 0;
  std::size_t points_at = 0;
  std::uint32_t points_kept = 0;
  std::size_t end = 0;
  bool cut_short = false;
};

// The whole items of item_bytes that fit between at and size, at most `wanted`.
std::uint32_t ItemsPresent(std::int32_t wanted, std::size_t at, std::size_t size, std::size_t item_bytes) {
  if (wanted <= 0) return 0;
  const std::size_t present = at <= size ? (size - at) / item_bytes : 0;
  return static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(wanted), present));
}

LineExtent MeasureLine(std::span<const std::uint8_t> bytes, std::size_t content_at) {
  LineExtent e;
  const std::size_t size = bytes.size();
  if (size - content_at < kLineFixedBytes) {
    e.padded.fill(0);
    std::memcpy(e.padded.data(), bytes.data() + content_at, size - content_at);
    e.cut_short = true;
    e.end = size;
    return e;
  }
  e.fixed_at = content_at;
  e.fixed_in_buffer = true;
  const std::uint8_t* fixed = bytes.data() + content_at;
  const std::int32_t parts_wanted = bytes::ReadI32LE(fixed + kLineNumPartsAt);
  const std::int32_t points_wanted = bytes::ReadI32LE(fixed + kLineNumPointsAt);
  e.parts_at = content_at + kLineFixedBytes;
  e.parts_kept = ItemsPresent(parts_wanted, e.parts_at, size, kPartStartBytes);
  if (parts_wanted > 0 && e.parts_kept < static_cast<std::uint32_t>(parts_wanted)) {
    e.cut_short = true;
    e.end = size;
    return e;
  }
  e.points_at = e.parts_at + std::size_t{e.parts_kept} * kPartStartBytes;
  e.points_kept = ItemsPresent(points_wanted, e.points_at, size, kPointBytes);
  e.end = e.points_at + std::size_t{e.points_kept} * kPointBytes;
  if (points_wanted > 0 && e.points_kept < static_cast<std::uint32_t>(points_wanted)) {
    e.cut_short = true;
    e.end = size;
  }
  return e;
}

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

}  // namespace

void clsMainFile::Clear() {
  header_.reset();
  entries_ = {};
  points_ = {};
  lines_ = {};
  part_pool_ = {};
  point_pool_ = {};
  garbage_parts_ = 0;
  garbage_points_ = 0;
  shape_count_ = 0;
}

bool clsMainFile::Init(const std::string& sPath) {
  try {
    Clear();
    if (sPath.empty() || !platform::Files().FileExists(sPath)) return false;
    sFilePath = sPath;
    return true;
  } catch (...) {
    return false;
  }
}

bool clsMainFile::FileRead() {
  try {
    Clear();
    if (sFilePath.empty() || !platform::Files().FileExists(sFilePath)) return false;
    std::optional<platform::FileBuffer> buffer = platform::Files().ReadFile(sFilePath);
    if (!buffer) return false;
    header_ = shape::ReadFileHeader(buffer->Bytes());
    ParseRecords(*buffer);
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}

void clsMainFile::ParseRecords(platform::FileBuffer& buffer) {
  const std::span<const std::uint8_t> bytes = buffer.Bytes();
  const std::size_t size = bytes.size();
  const std::int32_t shape_type = header_->ShapeType;
  const bool is_point = shape_type == kShapePoint;
  const bool is_line = shape_type == kShapePolyline || shape_type == kShapePolygon;

  // First pass: count what the second pass keeps, so that every vector is reserved once
  // and exactly, from counts the bytes present justify.
  std::size_t records = 0;
  std::size_t parts_total = 0;
  std::size_t points_total = 0;
  for (std::size_t at = kFileHeaderBytes; size - at >= kRecordHeaderBytes;) {
    ++records;
    const std::size_t content_at = at + kRecordHeaderBytes;
    if (is_point) {
      at = std::min(size, content_at + kPointContentBytes);
    } else if (is_line) {
      const LineExtent e = MeasureLine(bytes, content_at);
      parts_total += e.parts_kept;
      points_total += e.points_kept;
      if (e.cut_short) break;
      at = e.end;
    } else {
      at = content_at;  // other shape types: every 8 bytes are one more record header
    }
  }
  if (records >= kLineBit || parts_total > kPoolLimitItems || points_total > kPoolLimitItems) {
    throw shape::ShapeError("more records or vertices than the engine holds");
  }
  entries_.reserve(records);
  if (is_point) points_.reserve(records);
  if (is_line) {
    lines_.reserve(records);
    part_pool_.reserve(parts_total);
    point_pool_.reserve(points_total);
  }

  // Second pass: build the records, handing back consumed pages of the read buffer.
  std::size_t at = kFileHeaderBytes;
  for (std::size_t n = 0; n < records; ++n) {
    if (n % kReleaseEveryRecords == 0) buffer.ReleaseBefore(at);
    const std::uint8_t* h = bytes.data() + at;
    Entry entry;
    entry.header.RecordNo = shape::SwapLong(bytes::ReadI32LE(h + kRecordNoAt));
    entry.header.DataLength = shape::SwapLong(bytes::ReadI32LE(h + kDataLengthAt));
    const std::size_t content_at = at + kRecordHeaderBytes;
    if (is_point) {
      std::array<std::uint8_t, kPointContentBytes> c{};
      const std::size_t present = std::min(kPointContentBytes, size - content_at);
      std::memcpy(c.data(), bytes.data() + content_at, present);
      clsMainRecordPoint point;
      point.ShapeType = bytes::ReadI32LE(c.data() + kPointShapeTypeAt);
      point.X = bytes::ReadF64LE(c.data() + kPointXAt);
      point.Y = bytes::ReadF64LE(c.data() + kPointYAt);
      entry.shape = static_cast<ShapeRef>(points_.size());
      points_.push_back(point);
      ++shape_count_;
      at = content_at + present;
    } else if (is_line) {
      const LineExtent e = MeasureLine(bytes, content_at);
      const std::uint8_t* fixed = e.Fixed(bytes.data());
      LineSlot slot;
      slot.ShapeType = bytes::ReadI32LE(fixed + kLineShapeTypeAt);
      slot.Xmin = bytes::ReadF64LE(fixed + kLineXminAt);
      slot.Ymin = bytes::ReadF64LE(fixed + kLineYminAt);
      slot.Xmax = bytes::ReadF64LE(fixed + kLineXmaxAt);
      slot.Ymax = bytes::ReadF64LE(fixed + kLineYmaxAt);
      slot.parts_begin = static_cast<std::uint32_t>(part_pool_.size());
      slot.parts_held = e.parts_kept;
      for (std::uint32_t i = 0; i < e.parts_kept; ++i) {
        part_pool_.push_back(bytes::ReadI32LE(bytes.data() + e.parts_at + std::size_t{i} * kPartStartBytes));
      }
      slot.points_begin = static_cast<std::uint32_t>(point_pool_.size());
      slot.points_held = e.points_kept;
      for (std::uint32_t i = 0; i < e.points_kept; ++i) {
        const std::uint8_t* p = bytes.data() + e.points_at + std::size_t{i} * kPointBytes;
        point_pool_.push_back(clsPoint{bytes::ReadF64LE(p), bytes::ReadF64LE(p + kPointYOffset)});
      }
      slot.PartsCount = static_cast<std::int32_t>(e.parts_kept);
      slot.PointsCount = static_cast<std::int32_t>(e.points_kept);
      entry.shape = kLineBit | static_cast<ShapeRef>(lines_.size());
      lines_.push_back(slot);
      ++shape_count_;
      at = e.end;
    } else {
      at = content_at;
    }
    entries_.push_back(entry);
  }
}

std::vector<std::uint8_t> clsMainFile::BuildBytes() const {
  if (!header_) throw shape::ShapeError("no header held");
  const std::int32_t shape_type = header_->ShapeType;
  const bool is_point = shape_type == kShapePoint;
  const bool is_line = shape_type == kShapePolyline || shape_type == kShapePolygon;
  const bool closes_ring = shape_type == kShapePolygon;

  // Check every record and size the file before a byte is written, so that a record the
  // writer cannot write fails the call without touching the file on disk.
  std::size_t total = kFileHeaderBytes;
  for (const Entry& entry : entries_) {
    total += kRecordHeaderBytes;
    if (is_point) {
      if (entry.shape == kNoShape || (entry.shape & kLineBit) != 0) {
        throw shape::ShapeError("record is not a point");
      }
      total += kPointContentBytes;
    } else if (is_line) {
      if (entry.shape == kNoShape || (entry.shape & kLineBit) == 0) {
        throw shape::ShapeError("record is not a polyline or polygon");
      }
      const LineSlot& s = lines_[entry.shape & ~kLineBit];
      const std::size_t parts = s.PartsCount > 0 ? static_cast<std::size_t>(s.PartsCount) : 0;
      const std::size_t points = s.PointsCount > 0 ? static_cast<std::size_t>(s.PointsCount) : 0;
      // A polygon's last point is written as a copy of its first: it needs point 1 and
      // points 1 to PointsCount - 1.
      const std::size_t points_needed = closes_ring && points > 0 ? std::max<std::size_t>(points - 1, 1) : points;
      if (s.parts_held < parts || s.points_held < points_needed) {
        throw shape::ShapeError("record holds fewer part starts or points than its counts");
      }
      total += kLineFixedBytes + parts * kPartStartBytes + points * kPointBytes;
    }
  }

  std::vector<std::uint8_t> out(total);
  shape::WriteFileHeader(*header_, out);
  std::uint8_t* w = out.data() + kFileHeaderBytes;
  for (const Entry& entry : entries_) {
    bytes::WriteI32LE(w + kRecordNoAt, shape::SwapLong(entry.header.RecordNo));
    bytes::WriteI32LE(w + kDataLengthAt, shape::SwapLong(entry.header.DataLength));
    w += kRecordHeaderBytes;
    if (is_point) {
      const clsMainRecordPoint& p = points_[entry.shape];
      bytes::WriteI32LE(w + kPointShapeTypeAt, p.ShapeType);
      bytes::WriteF64LE(w + kPointXAt, p.X);
      bytes::WriteF64LE(w + kPointYAt, p.Y);
      w += kPointContentBytes;
    } else if (is_line) {
      const LineSlot& s = lines_[entry.shape & ~kLineBit];
      bytes::WriteI32LE(w + kLineShapeTypeAt, s.ShapeType);
      bytes::WriteF64LE(w + kLineXminAt, s.Xmin);
      bytes::WriteF64LE(w + kLineYminAt, s.Ymin);
      bytes::WriteF64LE(w + kLineXmaxAt, s.Xmax);
      bytes::WriteF64LE(w + kLineYmaxAt, s.Ymax);
      bytes::WriteI32LE(w + kLineNumPartsAt, s.PartsCount);
      bytes::WriteI32LE(w + kLineNumPointsAt, s.PointsCount);
      w += kLineFixedBytes;
      for (std::int32_t i = 0; i < s.PartsCount; ++i, w += kPartStartBytes) {
        bytes::WriteI32LE(w, part_pool_[s.parts_begin + static_cast<std::uint32_t>(i)]);
      }
      for (std::int32_t i = 0; i < s.PointsCount; ++i, w += kPointBytes) {
        const bool ring_end = closes_ring && i == s.PointsCount - 1;
        const clsPoint& p = point_pool_[s.points_begin + (ring_end ? 0u : static_cast<std::uint32_t>(i))];
        bytes::WriteF64LE(w, p.X);
        bytes::WriteF64LE(w + kPointYOffset, p.Y);
      }
    }
  }
  return out;
}

bool clsMainFile::FileWrite() {
  try {
    if (sFilePath.empty()) return false;
    const std::vector<std::uint8_t> out = BuildBytes();
    platform::FileSystem& files = platform::Files();
    if (files.FileExists(sFilePath) && !files.RemoveFile(sFilePath)) return false;
    return files.WriteFile(sFilePath, out);
  } catch (...) {
    return false;
  }
}

clsMainFile::Mark clsMainFile::Save() const {
  return Mark{entries_.size(),    points_.size(),  lines_.size(),   part_pool_.size(),
              point_pool_.size(), garbage_parts_,  garbage_points_, shape_count_};
}

void clsMainFile::Rollback(const Mark& mark) {
  entries_.resize(mark.entries);
  points_.resize(mark.points);
  lines_.resize(mark.lines);
  part_pool_.resize(mark.part_pool);
  point_pool_.resize(mark.point_pool);
  garbage_parts_ = mark.garbage_parts;
  garbage_points_ = mark.garbage_points;
  shape_count_ = mark.shape_count;
}

std::int32_t clsMainFile::AddPoint(const MapPoint& vemoPoint) {
  if (!Loaded() || !std::isfinite(vemoPoint.X) || !std::isfinite(vemoPoint.Y)) return 0;
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + kPointContentWords + kRecordHeaderWords);
  if (!file_length || entries_.size() + 1 >= kLineBit) return 0;
  const Mark mark = Save();
  try {
    Entry entry;
    entry.header.RecordNo = shape_count_ + 1;
    entry.header.DataLength = kPointContentWords;
    entry.shape = static_cast<ShapeRef>(points_.size());
    points_.push_back(clsMainRecordPoint{header_->ShapeType, vemoPoint.X, vemoPoint.Y});
    entries_.push_back(entry);
    ++shape_count_;
    header_->FileLength = *file_length;
    return kPointContentWords;
  } catch (...) {
    Rollback(mark);
    return 0;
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

namespace {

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

}  // namespace

std::int32_t clsMainFile::AddShapeLine(const PointCollection& colPoint, bool polygon) {
  if (!Loaded() || colPoint.Count() < 1 || !AllFinite(colPoint)) return 0;
  const std::optional<std::int32_t> data_length = LineContentWords(colPoint.Count(), polygon);
  if (!data_length) return 0;
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + *data_length + kRecordHeaderWords);
  const std::size_t n = static_cast<std::size_t>(colPoint.Count());
  if (!file_length || entries_.size() + 1 >= kLineBit || point_pool_.size() + n > kPoolLimitItems ||
      part_pool_.size() + 1 > kPoolLimitItems) {
    return 0;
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
    ++shape_count_;
    header_->FileLength = *file_length;
    return *data_length;
  } catch (...) {
    Rollback(mark);
    return 0;
  }
}

std::int32_t clsMainFile::EditPoint(const MapPoint& vemoPoint, std::int32_t vlngEditIndex) {
  if (!Loaded() || vlngEditIndex < 1 || vlngEditIndex > RecordCount()) return 0;
  if (!std::isfinite(vemoPoint.X) || !std::isfinite(vemoPoint.Y)) return 0;
  Entry& entry = entries_[static_cast<std::size_t>(vlngEditIndex - 1)];
  if (entry.shape == kNoShape || (entry.shape & kLineBit) != 0) return 0;  // not a point record
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + kPointContentWords - entry.header.DataLength);
  if (!file_length) return 0;
  entry.header.RecordNo = vlngEditIndex;
  entry.header.DataLength = kPointContentWords;
  points_[entry.shape] = clsMainRecordPoint{header_->ShapeType, vemoPoint.X, vemoPoint.Y};
  header_->FileLength = *file_length;
  return kPointContentWords;
}

std::int32_t clsMainFile::EditShapeLine(const PointCollection& colPoint, std::int32_t vlngEditIndex,
                                        bool polygon) {
  if (!Loaded() || vlngEditIndex < 1 || vlngEditIndex > RecordCount()) return 0;
  if (colPoint.Count() < 1 || !AllFinite(colPoint)) return 0;
  Entry& entry = entries_[static_cast<std::size_t>(vlngEditIndex - 1)];
  if (entry.shape == kNoShape || (entry.shape & kLineBit) == 0) return 0;  // not a line record
  LineSlot& slot = lines_[entry.shape & ~kLineBit];
  const std::optional<std::int32_t> data_length = LineContentWords(colPoint.Count(), polygon);
  if (!data_length) return 0;
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} + *data_length - entry.header.DataLength);
  const std::size_t n = static_cast<std::size_t>(colPoint.Count());
  if (!file_length || point_pool_.size() + n > kPoolLimitItems ||
      part_pool_.size() + slot.parts_held + 1 > kPoolLimitItems) {
    return 0;
  }
  const Mark mark = Save();
  try {
    // New ranges go to the end of the pools; the old ones become garbage.  The record's
    // part starts are kept and get one more 0, as a replaced record always has.
    LineSlot edited = slot;
    edited.ShapeType = header_->ShapeType;
    edited.PartsCount = 1;
    edited.PointsCount = static_cast<std::int32_t>(colPoint.Count() + (polygon ? 1 : 0));
    SetBox(colPoint, edited.Xmin, edited.Xmax, edited.Ymin, edited.Ymax);
    part_pool_.reserve(part_pool_.size() + slot.parts_held + 1);
    edited.parts_begin = static_cast<std::uint32_t>(part_pool_.size());
    edited.parts_held = slot.parts_held + 1;
    for (std::uint32_t i = 0; i < slot.parts_held; ++i) part_pool_.push_back(part_pool_[slot.parts_begin + i]);
    part_pool_.push_back(0);
    edited.points_begin = static_cast<std::uint32_t>(point_pool_.size());
    edited.points_held = static_cast<std::uint32_t>(n);
    for (const MapPoint& p : colPoint) point_pool_.push_back(clsPoint{p.X, p.Y});
    ReleaseRanges(slot);
    slot = edited;
    entry.header.RecordNo = vlngEditIndex;
    entry.header.DataLength = *data_length;
    header_->FileLength = *file_length;
  } catch (...) {
    Rollback(mark);
    return 0;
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
  if (ref == kNoShape) return;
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
    if (e.shape != kNoShape && ((e.shape & kLineBit) != 0) == is_line && (e.shape & ~kLineBit) > index) --e.shape;
  }
  --shape_count_;
}

bool clsMainFile::Delete(std::int32_t Index) {
  try {
    if (!Loaded() || Index < 1 || Index > RecordCount()) return false;
    const std::size_t at = static_cast<std::size_t>(Index - 1);
    const std::optional<std::int32_t> file_length =
        Fit32(std::int64_t{header_->FileLength} - entries_[at].header.DataLength - kRecordHeaderWords);
    if (!file_length) return false;
    const ShapeRef ref = entries_[at].shape;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    EraseShape(ref);
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].header.RecordNo = static_cast<std::int32_t>(i + 1);
    header_->FileLength = *file_length;
    CompactPoolsIfWasteful();
    return true;
  } catch (...) {
    return false;
  }
}

bool clsMainFile::DropLast() {
  if (!Loaded() || entries_.empty()) return false;
  const Entry last = entries_.back();
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{header_->FileLength} - last.header.DataLength - kRecordHeaderWords);
  if (!file_length) return false;
  entries_.pop_back();
  EraseShape(last.shape);
  header_->FileLength = *file_length;
  return true;
}

bool clsMainFile::GetBound() {
  if (!header_) throw shape::ShapeError("no header: the file has not been read");
  const std::int32_t shape_type = header_->ShapeType;
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = -1.0;
  double ymax = -1.0;
  if (shape_type == kShapePoint || shape_type == kShapePolyline || shape_type == kShapePolygon) {
    const bool want_line = shape_type != kShapePoint;
    if (entries_.empty()) throw shape::ShapeError("no record 1 to take the bounds from");
    bool first = true;
    for (const Entry& e : entries_) {
      if (e.shape == kNoShape || ((e.shape & kLineBit) != 0) != want_line) {
        throw shape::ShapeError("record of another shape type than the file's");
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
  }
  header_->Xmin = xmin;
  header_->Ymin = ymin;
  header_->Xmax = xmax;
  header_->Ymax = ymax;
  return true;
}

std::optional<clsMainFile::RecordSnapshot> clsMainFile::Snapshot(std::int32_t index) const {
  if (!Loaded() || index < 1 || index > RecordCount()) return std::nullopt;
  try {
    const Entry& e = entries_[static_cast<std::size_t>(index - 1)];
    RecordSnapshot saved;
    saved.header_ = e.header;
    saved.file_length_ = header_->FileLength;
    saved.has_shape_ = e.shape != kNoShape;
    saved.is_line_ = saved.has_shape_ && (e.shape & kLineBit) != 0;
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
  if (!Loaded() || index < 1 || index > RecordCount()) return false;
  Entry& entry = entries_[static_cast<std::size_t>(index - 1)];
  const bool has_shape = entry.shape != kNoShape;
  const bool is_line = has_shape && (entry.shape & kLineBit) != 0;
  // Edits never change a record's kind, so a snapshot of the same record matches it.
  if (has_shape != saved.has_shape_ || is_line != saved.is_line_) return false;
  if (is_line) {
    if (part_pool_.size() + saved.parts_.size() > kPoolLimitItems ||
        point_pool_.size() + saved.points_.size() > kPoolLimitItems) {
      return false;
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
      return false;
    }
  } else if (has_shape) {
    points_[entry.shape] = saved.point_;
  }
  entry.header = saved.header_;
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
  if (ref == kNoShape || (ref & kLineBit) != 0) return std::nullopt;
  return points_[ref];
}

std::optional<clsMainRecordLine> clsMainFile::LineRecord(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) return std::nullopt;
  const ShapeRef ref = entries_[static_cast<std::size_t>(index - 1)].shape;
  if (ref == kNoShape || (ref & kLineBit) == 0) return std::nullopt;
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
