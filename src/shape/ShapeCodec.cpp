/*
 * Turns one main-file record into a DecodedRecord and writes records back field by field.
 * DecodeRecord checks, in order, the record header, the content length against the bytes left, the
 * shape type against the layer's, and what the content must hold for that type. It returns the
 * first damage as text, and its part starts and vertices point into the file's bytes. The Encode
 * functions each write at a given position and return the position after what they wrote, so a
 * record is written by chaining them: header, then content.
 */
#include "shape/ShapeCodec.h"

#include <cstring>
#include <limits>

#include "common/Bytes.h"
#include "shape/ByteOrder.h"
#include "shape/LineFeed.h"
#include "shape/ShapeLayout.h"

namespace shape::codec {
namespace {

using namespace shape::layout;

constexpr std::size_t kShapeTypeBytes = 4;  // the shape type every content starts with

// Formats a length for the damage messages: 10 gives "content length 10 words".
std::string Words(std::int64_t content_words) {
  return "content length " + std::to_string(content_words) + " words";
}

}  // namespace

}  // namespace shape::codec

namespace shape {

// Content words of a one-part line with n points, plus one point more for a polygon: the 22-word
// fixed part, one 2-word part start and 8 words per point. For n = 3 a polyline needs 22 + 2 + 24
// = 48 words, and a polygon needs 4 points, 56 words.
std::optional<std::int32_t> OnePartLineWords(std::size_t n, bool polygon) {
  using namespace shape::layout;
  constexpr std::size_t kMaxWords = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  const std::size_t points = n + (polygon ? 1 : 0);
  const std::size_t fixed_words = kLineFixedWords + kPartStartWords;
  // The division comes first so the test itself cannot overflow; a count whose words would pass
  // the int32 maximum gives nothing rather than a wrapped length.
  if (points > (kMaxWords - fixed_words) / kPointWords) return std::nullopt;
  return static_cast<std::int32_t>(fixed_words + points * kPointWords);
}

}  // namespace shape

namespace shape::codec {

// Reads part start i (from 0) little-endian at any alignment; i must lie below parts of a record
// DecodeRecord accepted.
std::int32_t DecodedRecord::PartStart(std::int32_t i) const {
  return bytes::ReadI32LE(part_starts + static_cast<std::size_t>(i) * kPartStartBytes);
}

std::string DecodeRecord(std::span<const std::uint8_t> file, std::size_t at, std::int32_t layer_type,
                         DecodedRecord& out) {
  // Built only for a damaged record: a load decodes every record and must not allocate per record.
  const auto where = [at] { return "at byte " + std::to_string(at) + ": "; };
  const std::size_t size = file.size();
  // Testing at <= size first lets the subtraction stand in for at + 8, which could wrap; an offset
  // past the end counts as a cut header.
  if (at > size || size - at < kRecordHeaderBytes) {
    return where() + "record header cut short by the end of the file";
  }
  const std::uint8_t* h = file.data() + at;
  // Each call starts from a default record, so no field of a record decoded earlier into out
  // survives.
  out = DecodedRecord{};
  out.header.RecordNo = SwapLong(bytes::ReadI32LE(h + kRecordNoAt));
  out.header.DataLength = SwapLong(bytes::ReadI32LE(h + kDataLengthAt));
  const std::int64_t words = out.header.DataLength;
  const std::size_t content_at = at + kRecordHeaderBytes;
  const std::size_t left = size - content_at;
  if (words < 0) return where() + Words(words) + " is negative";
  const std::size_t content_bytes = static_cast<std::size_t>(words) * 2;
  if (content_bytes > left) {
    return where() + Words(words) + " runs past the end of the file (" + std::to_string(left) +
           " bytes left)";
  }
  if (content_bytes < kShapeTypeBytes) return where() + Words(words) + " cannot hold its shape type";
  const std::uint8_t* c = file.data() + content_at;
  out.shape_type = bytes::ReadI32LE(c);
  // A null shape is accepted in any layer and needs only its 4-byte shape type; whatever follows
  // within its length is padding.
  if (out.shape_type == 0) {
    out.kind = Kind::kNull;
  } else if (out.shape_type != layer_type) {
    return where() + "shape type " + std::to_string(out.shape_type) + " in a layer of shape type " +
           std::to_string(layer_type);
  } else if (layer_type == kShapePoint) {
    if (content_bytes < kPointContentBytes) return where() + Words(words) + " cannot hold a point";
    out.kind = Kind::kPoint;
    out.X = bytes::ReadF64LE(c + kPointXAt);
    out.Y = bytes::ReadF64LE(c + kPointYAt);
  } else {
    if (content_bytes < kLineFixedBytes)
      return where() + Words(words) + " cannot hold the fixed part of its shape";
    out.kind = Kind::kLine;
    out.Xmin = bytes::ReadF64LE(c + kLineXminAt);
    out.Ymin = bytes::ReadF64LE(c + kLineYminAt);
    out.Xmax = bytes::ReadF64LE(c + kLineXmaxAt);
    out.Ymax = bytes::ReadF64LE(c + kLineYmaxAt);
    out.parts = bytes::ReadI32LE(c + kLineNumPartsAt);
    out.points = bytes::ReadI32LE(c + kLineNumPointsAt);
    if (out.parts < 0) return where() + "negative number of parts (" + std::to_string(out.parts) + ")";
    if (out.points < 0) return where() + "negative number of points (" + std::to_string(out.points) + ")";
    // Kept in 64 bits so counts up to the int32 maximum cannot overflow: 1 part and 2 points need
    // 44 + 4 = 48 bytes before the points and 48 + 32 = 80 bytes (40 words) in all.
    const std::int64_t parts_end = static_cast<std::int64_t>(kLineFixedBytes) +
                                   std::int64_t{out.parts} * static_cast<std::int64_t>(kPartStartBytes);
    if (parts_end > static_cast<std::int64_t>(content_bytes)) {
      return where() + Words(words) + " cannot hold " + std::to_string(out.parts) + " parts";
    }
    const std::int64_t end = parts_end + std::int64_t{out.points} * static_cast<std::int64_t>(kPointBytes);
    if (end > static_cast<std::int64_t>(content_bytes)) {
      return where() + Words(words) + " cannot hold " + std::to_string(out.points) + " points";
    }
    // These pointers are valid only as long as the bytes of file are.
    out.part_starts = c + kLineFixedBytes;
    out.vertices = c + parts_end;
    // Each part starts inside the points and after the one before it, as GDAL requires;
    // the first at point 0, which an edit that keeps the part starts relies on.
    for (std::int32_t i = 0; i < out.parts; ++i) {
      const std::int32_t start = out.PartStart(i);
      // Starts {0, 3, 3} over 5 points fail at part 3, which does not start after 3; a single part
      // starting at 0 passes even with 0 points.
      const bool inside = i == 0 ? start == 0 : start > 0 && start < out.points;
      if (!inside || (i > 0 && start <= out.PartStart(i - 1))) {
        return where() + "part " + std::to_string(i + 1) + " starts at point " + std::to_string(start) +
               " of " + std::to_string(out.points);
      }
    }
  }
  return {};
}

// 8 + 4 = 12 bytes for a null record; 8 + 20 = 28 bytes for a point record.
std::size_t NullRecordBytes() { return kRecordHeaderBytes + kShapeTypeBytes; }
std::size_t PointRecordBytes() { return kRecordHeaderBytes + kPointContentBytes; }

// The record header is big-endian in the layout, so both fields pass through SwapLong before the
// little-endian write; the caller leaves 8 bytes of room.
std::uint8_t* EncodeRecordHeader(std::uint8_t* w, const clsMainRecordHeader& header) {
  bytes::WriteI32LE(w + kRecordNoAt, SwapLong(header.RecordNo));
  bytes::WriteI32LE(w + kDataLengthAt, SwapLong(header.DataLength));
  return w + kRecordHeaderBytes;
}

std::uint8_t* EncodeNull(std::uint8_t* w, std::int32_t shape_type) {
  bytes::WriteI32LE(w, shape_type);
  return w + kShapeTypeBytes;
}

std::uint8_t* EncodePoint(std::uint8_t* w, const clsMainRecordPoint& point) {
  bytes::WriteI32LE(w + kPointShapeTypeAt, point.ShapeType);
  bytes::WriteF64LE(w + kPointXAt, point.X);
  bytes::WriteF64LE(w + kPointYAt, point.Y);
  return w + kPointContentBytes;
}

// The box comes in file order (Xmin, Ymin, Xmax, Ymax), not clsMainRecordLine's field order; 44
// bytes of room are needed, and the part starts and vertices follow.
std::uint8_t* EncodeLineFixed(std::uint8_t* w, std::int32_t shape_type, double xmin, double ymin, double xmax,
                              double ymax, std::int32_t parts, std::int32_t points) {
  bytes::WriteI32LE(w + kLineShapeTypeAt, shape_type);
  bytes::WriteF64LE(w + kLineXminAt, xmin);
  bytes::WriteF64LE(w + kLineYminAt, ymin);
  bytes::WriteF64LE(w + kLineXmaxAt, xmax);
  bytes::WriteF64LE(w + kLineYmaxAt, ymax);
  bytes::WriteI32LE(w + kLineNumPartsAt, parts);
  bytes::WriteI32LE(w + kLineNumPointsAt, points);
  return w + kLineFixedBytes;
}

std::uint8_t* EncodePartStart(std::uint8_t* w, std::int32_t start) {
  bytes::WriteI32LE(w, start);
  return w + kPartStartBytes;
}

// X, then Y 8 bytes on: the 16-byte form RecordItem<clsPoint> reads back.
std::uint8_t* EncodeVertex(std::uint8_t* w, const clsPoint& p) {
  bytes::WriteF64LE(w, p.X);
  bytes::WriteF64LE(w + kPointYOffset, p.Y);
  return w + kPointBytes;
}

}  // namespace shape::codec
