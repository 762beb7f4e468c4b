#pragma once
// The 100-byte header shared by the main file (.shp) and the index file (.shx), held as
// values (FileCode and FileLength are the numbers the big-endian fields denote), and the
// two procedures that turn 100 bytes into a header and back.

#include <cstddef>
#include <cstdint>
#include <span>

class clsMainFileHeader {
 public:
  std::int32_t FileCode = 0;
  std::int32_t Dummy1 = 0;
  std::int32_t Dummy2 = 0;
  std::int32_t Dummy3 = 0;
  std::int32_t Dummy4 = 0;
  std::int32_t Dummy5 = 0;
  std::int32_t FileLength = 0;  // 16-bit words, header included
  std::int32_t Version = 0;
  std::int32_t ShapeType = 0;
  double Xmin = 0.0;
  double Ymin = 0.0;
  double Xmax = 0.0;
  double Ymax = 0.0;
  double Zmin = 0.0;
  double Zmax = 0.0;
  double Mmin = 0.0;
  double Mmax = 0.0;

  bool operator==(const clsMainFileHeader&) const = default;
};

namespace shape {

inline constexpr std::size_t kFileHeaderBytes = 100;
inline constexpr std::int32_t kFileHeaderWords = 50;  // the header in 16-bit words

// Fills a header from the first 100 bytes of `bytes` (which must hold at least 100).
// Bytes 4 to 23 are not looked at; Dummy1 to Dummy5 stay 0.
clsMainFileHeader ReadFileHeader(std::span<const std::uint8_t> bytes);

// Writes the header into the first 100 bytes of `out` (which must hold at least 100);
// bytes 4 to 23 are written as zero.
void WriteFileHeader(const clsMainFileHeader& header, std::span<std::uint8_t> out);

}  // namespace shape
