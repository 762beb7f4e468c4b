#include "shape/clsMainFileHeader.h"

#include <algorithm>

#include "common/Bytes.h"
#include "shape/ByteOrder.h"
#include "shape/ShapeError.h"
#include "shape/ShapeLayout.h"

namespace shape {
namespace {

// Byte offsets of the header fields (the file code and the shape type in ShapeLayout.h).
// FileCode and FileLength are big-endian; everything else little-endian.  Bytes 4 to 23
// are reserved.
using layout::kFileCodeAt;
using layout::kShapeTypeAt;
constexpr std::size_t kReservedAt = 4;
constexpr std::size_t kReservedBytes = 20;
constexpr std::size_t kFileLengthAt = 24;
constexpr std::size_t kVersionAt = 28;
constexpr std::size_t kXminAt = 36;
constexpr std::size_t kYminAt = 44;
constexpr std::size_t kXmaxAt = 52;
constexpr std::size_t kYmaxAt = 60;
constexpr std::size_t kZminAt = 68;
constexpr std::size_t kZmaxAt = 76;
constexpr std::size_t kMminAt = 84;
constexpr std::size_t kMmaxAt = 92;

}  // namespace

clsMainFileHeader ReadFileHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeaderBytes) throw ShapeError("file shorter than its 100-byte header");
  const std::uint8_t* b = bytes.data();
  clsMainFileHeader header;
  // A big-endian field read as a little-endian integer becomes its value through SwapLong.
  header.FileCode = SwapLong(bytes::ReadI32LE(b + kFileCodeAt));
  header.FileLength = SwapLong(bytes::ReadI32LE(b + kFileLengthAt));
  header.Version = bytes::ReadI32LE(b + kVersionAt);
  header.ShapeType = bytes::ReadI32LE(b + kShapeTypeAt);
  header.Xmin = bytes::ReadF64LE(b + kXminAt);
  header.Ymin = bytes::ReadF64LE(b + kYminAt);
  header.Xmax = bytes::ReadF64LE(b + kXmaxAt);
  header.Ymax = bytes::ReadF64LE(b + kYmaxAt);
  header.Zmin = bytes::ReadF64LE(b + kZminAt);
  header.Zmax = bytes::ReadF64LE(b + kZmaxAt);
  header.Mmin = bytes::ReadF64LE(b + kMminAt);
  header.Mmax = bytes::ReadF64LE(b + kMmaxAt);
  return header;
}

void WriteFileHeader(const clsMainFileHeader& header, std::span<std::uint8_t> out) {
  if (out.size() < kFileHeaderBytes) throw ShapeError("no room for the 100-byte header");
  std::uint8_t* b = out.data();
  bytes::WriteI32LE(b + kFileCodeAt, SwapLong(header.FileCode));
  std::fill_n(b + kReservedAt, kReservedBytes, std::uint8_t{0});
  bytes::WriteI32LE(b + kFileLengthAt, SwapLong(header.FileLength));
  bytes::WriteI32LE(b + kVersionAt, header.Version);
  bytes::WriteI32LE(b + kShapeTypeAt, header.ShapeType);
  bytes::WriteF64LE(b + kXminAt, header.Xmin);
  bytes::WriteF64LE(b + kYminAt, header.Ymin);
  bytes::WriteF64LE(b + kXmaxAt, header.Xmax);
  bytes::WriteF64LE(b + kYmaxAt, header.Ymax);
  bytes::WriteF64LE(b + kZminAt, header.Zmin);
  bytes::WriteF64LE(b + kZmaxAt, header.Zmax);
  bytes::WriteF64LE(b + kMminAt, header.Mmin);
  bytes::WriteF64LE(b + kMmaxAt, header.Mmax);
}

}  // namespace shape
