// Byte-order routines and the 100-byte header.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shape/ByteOrder.h"
#include "shape/ShapeFixtures.h"
#include "shape/clsMainFileHeader.h"

namespace {

struct SwapCase {
  std::uint32_t in;
  std::uint32_t out;
};

TEST(ByteOrder, SwapLongReversesEveryValueAndIsItsOwnInverse) {
  const SwapCase cases[] = {
      {0x270Au, 0x0A270000u},      // 170328064
      {1u, 16777216u},             //
      {0xFFFFFFFEu, 0xFEFFFFFFu},  // -2 gives -16777217
      {0x80000000u, 128u},         //
      {0x12345678u, 0x78563412u},  //
      {0x00008000u, 0x00800000u},  // bit 15 of the low half set
      {0xFFFFFFFFu, 0xFFFFFFFFu},
      {0u, 0u},
  };
  for (const SwapCase& c : cases) {
    const auto in = static_cast<std::int32_t>(c.in);
    const auto out = static_cast<std::int32_t>(c.out);
    EXPECT_EQ(shape::SwapLong(in), out) << std::hex << c.in;
    EXPECT_EQ(shape::SwapLong(out), in) << std::hex << c.out;
  }
  EXPECT_EQ(shape::SwapLong(-2), -16777217);
  EXPECT_EQ(shape::SwapLong(0x270A), 170328064);
  // Every 32-bit pattern: spot a spread of them against the plain byte reversal.
  for (std::uint64_t u = 0; u <= 0xFFFFFFFFu; u += 0x01010101u / 7) {
    const auto v = static_cast<std::uint32_t>(u);
    const std::uint32_t reversed = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    ASSERT_EQ(static_cast<std::uint32_t>(shape::SwapLong(static_cast<std::int32_t>(v))), reversed);
  }
}

TEST(ByteOrder, SwapIntegerAndLongToInteger) {
  EXPECT_EQ(shape::SwapInteger(0x1234), 0x3412);
  EXPECT_EQ(shape::SwapInteger(-2), -257);
  EXPECT_EQ(shape::SwapInteger(0x0080), static_cast<std::int16_t>(0x8000));
  EXPECT_EQ(shape::LongToInteger(0x8001), -32767);
  EXPECT_EQ(shape::LongToInteger(0x7FFF), 32767);
  EXPECT_EQ(shape::LongToInteger(0x12348000), -32768);
  EXPECT_EQ(shape::LongToInteger(-1), -1);
}

TEST(FileHeader, ReadsValuesAndWritesThemBackWithReservedBytesZero) {
  test::shape::Bytes bytes = test::shape::Header(3, 50, {1.5, -2.25, 3.75, 4.0});
  // Z and M ranges carried through; reserved bytes filled with noise.
  bytes[4] = 0xAA, bytes[13] = 0xBB, bytes[23] = 0xCC;
  std::vector<std::uint8_t> expected = bytes;
  expected[4] = expected[13] = expected[23] = 0;

  const clsMainFileHeader header = shape::ReadFileHeader(bytes);
  EXPECT_EQ(header.FileCode, 9994);
  EXPECT_EQ(header.FileLength, 50);
  EXPECT_EQ(header.Version, 1000);
  EXPECT_EQ(header.ShapeType, 3);
  EXPECT_EQ(header.Xmin, 1.5);
  EXPECT_EQ(header.Ymin, -2.25);
  EXPECT_EQ(header.Xmax, 3.75);
  EXPECT_EQ(header.Ymax, 4.0);
  EXPECT_EQ(header.Dummy1 | header.Dummy2 | header.Dummy3 | header.Dummy4 | header.Dummy5, 0);

  std::vector<std::uint8_t> out(100, 0xEE);
  shape::WriteFileHeader(header, out);
  EXPECT_EQ(out, expected);
  // FileLength 50 lands on disk as 00 00 00 32.
  EXPECT_EQ((std::vector<std::uint8_t>(out.begin() + 24, out.begin() + 28)),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x32}));
}

TEST(FileHeader, ShortInputIsRefused) {
  const std::vector<std::uint8_t> short_bytes(99, 0);
  EXPECT_ANY_THROW(shape::ReadFileHeader(short_bytes));
}

}  // namespace
