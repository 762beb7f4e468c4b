// The index file: entry count from FileLength, offsets, bounds, add/edit/delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "shape/ShapeFixtures.h"
#include "shape/clsIndexFile.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::shape::Bytes;

// An index header announcing file_length words, followed by `present` entries
// (offset 50 + 100 i, length 10 + i).
Bytes IndexBytes(std::int32_t file_length, int present) {
  Bytes b = test::shape::Header(3, file_length, {1, 2, 3, 4});
  for (int i = 0; i < present; ++i) {
    test::shape::PutI32BE(b, 50 + 100 * i);
    test::shape::PutI32BE(b, 10 + i);
  }
  return b;
}

class IndexFile : public ::testing::Test {
 protected:
  clsIndexFile& Load(const Bytes& b) {
    test::support::WriteBytes(path_, b);
    EXPECT_TRUE(index_.Init(path_));
    EXPECT_TRUE(index_.FileRead());
    return index_;
  }
  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "layer.shx";
  clsIndexFile index_;
};

TEST_F(IndexFile, EntryCountComesFromFileLengthWithHalvesToEven) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {50, 0}, {52, 0}, {54, 1}, {56, 2}, {60, 2}, {62, 3},
      {58, 2}, {53, 1}, {49, 0}, {0, 0},  {-8, 0}, {std::numeric_limits<std::int32_t>::min(), 0}};
  for (const auto& [file_length, expected] : cases) {
    Load(IndexBytes(file_length, 5));
    EXPECT_EQ(index_.EntryCount(), expected) << "FileLength " << file_length;
    EXPECT_EQ(shape::AnnouncedIndexEntries(file_length), expected);
  }
  EXPECT_EQ(shape::AnnouncedIndexEntries(std::numeric_limits<std::int32_t>::max()), 536870899);
}

TEST_F(IndexFile, MoreEntriesThanAnnouncedAreNotReadAndNotWritten) {
  Load(IndexBytes(62, 5));
  ASSERT_EQ(index_.EntryCount(), 3);
  EXPECT_EQ(*index_.Entry(3), (clsIndexRecord{250, 12}));
  ASSERT_TRUE(index_.FileWrite());
  EXPECT_EQ(test::support::ReadBytes(path_), IndexBytes(62, 3));
}

TEST_F(IndexFile, FewerEntriesThanAnnouncedReadsThosePresent) {
  Bytes b = IndexBytes(std::numeric_limits<std::int32_t>::max(), 3);
  b.insert(b.end(), {0, 0, 0, 9, 0});  // a partial fourth entry
  Load(b);
  EXPECT_EQ(index_.EntryCount(), 3);
  EXPECT_EQ(index_.Header()->FileLength, std::numeric_limits<std::int32_t>::max());
  Load(IndexBytes(66, 2));
  EXPECT_EQ(index_.EntryCount(), 2);
}

TEST_F(IndexFile, SetOffsetChainsTheContentLengths) {
  Bytes b = test::shape::Header(3, 62);
  for (std::int32_t length : {40, 40, 10}) {
    test::shape::PutI32BE(b, 0);
    test::shape::PutI32BE(b, length);
  }
  Load(b);
  ASSERT_TRUE(index_.SetOffset());
  EXPECT_EQ(index_.Entry(1)->Offset, 50);
  EXPECT_EQ(index_.Entry(2)->Offset, 94);
  EXPECT_EQ(index_.Entry(3)->Offset, 138);
}

TEST_F(IndexFile, AddEditDeleteKeepFileLengthAndEntriesInStep) {
  Load(IndexBytes(62, 3));
  ASSERT_TRUE(index_.Add(40));
  EXPECT_EQ(*index_.Entry(4), (clsIndexRecord{250 + 12 + 4, 40}));  // provisional offset
  ASSERT_TRUE(index_.FileWrite());
  Bytes w = test::support::ReadBytes(path_);
  EXPECT_EQ(test::shape::ReadI32BEAt(w, 24), 66);
  EXPECT_EQ(w.size(), 100u + 4 * 8);

  Load(IndexBytes(62, 3));
  ASSERT_TRUE(index_.Delete(2));
  EXPECT_FALSE(index_.Delete(0));
  EXPECT_FALSE(index_.Delete(3));
  ASSERT_TRUE(index_.FileWrite());
  w = test::support::ReadBytes(path_);
  EXPECT_EQ(test::shape::ReadI32BEAt(w, 24), 58);
  EXPECT_EQ(w.size(), 100u + 2 * 8);
  EXPECT_EQ(test::shape::ReadI32BEAt(w, 108), 250);

  Load(IndexBytes(62, 3));
  EXPECT_FALSE(index_.Add(0));
  EXPECT_FALSE(index_.Edit(0, 1));
  EXPECT_FALSE(index_.Edit(40, 4));
  EXPECT_EQ(index_.Header()->FileLength, 62);
  EXPECT_EQ(index_.EntryCount(), 3);
  ASSERT_TRUE(index_.Edit(48, 2));
  EXPECT_EQ(*index_.Entry(2), (clsIndexRecord{150, 48}));
  EXPECT_EQ(index_.DataLengthAt(2), 48);
  EXPECT_EQ(index_.DataLengthAt(9), 0);
  EXPECT_EQ(index_.Header()->FileLength, 62);
  ASSERT_TRUE(index_.DropLast());
  EXPECT_EQ(index_.EntryCount(), 2);
  EXPECT_EQ(index_.Header()->FileLength, 58);
}

TEST_F(IndexFile, AddOnAnEmptyIndexHasOffsetZeroUntilSetOffset) {
  Load(IndexBytes(50, 0));
  ASSERT_TRUE(index_.Add(40));
  EXPECT_EQ(index_.Entry(1)->Offset, 0);
  ASSERT_TRUE(index_.SetOffset());
  EXPECT_EQ(index_.Entry(1)->Offset, 50);
}

TEST_F(IndexFile, SetBoundCopiesTheEightBoundsOnly) {
  Load(IndexBytes(54, 1));
  clsMainFileHeader main;
  main.FileCode = 1, main.FileLength = 999, main.Version = 7, main.ShapeType = 5;
  main.Xmin = -1, main.Ymin = -2, main.Xmax = 3, main.Ymax = 4;
  main.Zmin = 5, main.Zmax = 6, main.Mmin = 7, main.Mmax = 8;
  ASSERT_TRUE(index_.SetBound(&main));
  clsMainFileHeader expected = main;
  expected.FileCode = 9994, expected.FileLength = 54, expected.Version = 1000, expected.ShapeType = 3;
  EXPECT_EQ(*index_.Header(), expected);
  EXPECT_FALSE(index_.SetBound(nullptr));
  clsIndexFile never_read;
  EXPECT_FALSE(never_read.SetBound(&main));
  EXPECT_FALSE(never_read.SetOffset());
  EXPECT_FALSE(never_read.FileWrite());
  EXPECT_FALSE(never_read.Add(10));
}

TEST_F(IndexFile, InitAndReadRefuseWhatIsNotAnIndex) {
  clsIndexFile index;
  EXPECT_FALSE(index.Init(""));
  EXPECT_FALSE(index.Init(dir_.path()));
  test::support::WriteBytes(path_, Bytes(99, 0));
  ASSERT_TRUE(index.Init(path_));
  EXPECT_FALSE(index.FileRead());
  EXPECT_EQ(index.Header(), nullptr);
}

}  // namespace

#include "platform/FileSystem.h"
#include "shape/clsMainFile.h"
#include "support/FaultyFileSystem.h"

namespace {

TEST_F(IndexFile, ReadAndWriteFailuresOfTheFileSystemAreReported) {
  const Bytes bytes = IndexBytes(58, 2);
  Load(bytes);
  clsMainFile main;
  test::support::WriteBytes(dir_ / "layer.shp", test::shape::Header(3));
  ASSERT_TRUE(main.Init(dir_ / "layer.shp"));
  {
    test::support::FaultyFileSystem faulty;
    faulty.FailAlways(test::support::FsOp::kReadFile);
    platform::ScopedFileSystem scoped(faulty);
    EXPECT_FALSE(index_.FileRead());
    EXPECT_EQ(index_.Header(), nullptr);
    EXPECT_EQ(index_.EntryCount(), 0);
    EXPECT_FALSE(main.FileRead());
    EXPECT_EQ(main.FileHeader(), nullptr);
  }
  ASSERT_TRUE(index_.FileRead());
  {
    test::support::FaultyFileSystem faulty;
    faulty.FailAlways(test::support::FsOp::kWriteFile);
    platform::ScopedFileSystem scoped(faulty);
    EXPECT_FALSE(index_.FileWrite());
  }
  EXPECT_TRUE(index_.FileWrite());
  EXPECT_EQ(test::support::ReadBytes(path_), bytes);
}

// Read along its main file, an index is taken from the bytes the main file's read found
// when they are this file's and agree with the records; otherwise it reads its own file,
// and either way it holds what its own read gives.
TEST_F(IndexFile, ReadAlongTheMainFileTakesItsBytesOnlyWhenTheyAreThisFilesAndAgree) {
  // Two point records of 10 words each, at words 50 and 64.
  Bytes shp = test::shape::Header(1, -1);
  test::shape::PointRecord(shp, 1, 1.0, 2.0);
  test::shape::PointRecord(shp, 2, 3.0, 4.0);
  test::shape::SetFileLength(shp);
  const auto index_of = [](std::int32_t second_offset) {
    Bytes b = test::shape::Header(1, 58);
    for (const std::int32_t offset : {50, second_offset}) {
      test::shape::PutI32BE(b, offset);
      test::shape::PutI32BE(b, 10);
    }
    return b;
  };
  struct Case {
    const char* what;
    bool beside_when_main_read;  // the .shx was beside the .shp when the main file read it
    const char* index_name;      // the file the index object reads
    Bytes index;                 // its bytes (index_of(99) disagrees with the records)
    int own_reads;               // ReadFile calls of the index object's own read
  };
  const Case cases[] = {
      {"the index beside", true, "layer.shx", index_of(64), 0},
      {"the index beside, made after the main file's read", false, "layer.shx", index_of(99), 1},
      {"another index", true, "other.shx", index_of(99), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::support::WriteBytes(dir_ / "layer.shp", shp);
    std::filesystem::remove(dir_ / "layer.shx");
    if (c.beside_when_main_read) test::support::WriteBytes(dir_ / "layer.shx", index_of(64));
    clsMainFile main;
    ASSERT_TRUE(main.Init(dir_ / "layer.shp"));
    ASSERT_TRUE(main.FileRead());
    const std::string index_path = dir_ / c.index_name;
    test::support::WriteBytes(index_path, c.index);
    clsIndexFile alone;
    ASSERT_TRUE(alone.Init(index_path));
    ASSERT_TRUE(alone.FileRead());
    clsIndexFile along;
    ASSERT_TRUE(along.Init(index_path));
    test::support::FaultyFileSystem counting;
    {
      platform::ScopedFileSystem scoped(counting);
      ASSERT_TRUE(along.FileReadAlong(main));
    }
    EXPECT_EQ(counting.Calls(test::support::FsOp::kReadFile), c.own_reads);
    ASSERT_EQ(along.EntryCount(), alone.EntryCount());
    for (std::int32_t i = 1; i <= alone.EntryCount(); ++i) EXPECT_EQ(*along.Entry(i), *alone.Entry(i));
    EXPECT_EQ(along.Header()->FileLength, alone.Header()->FileLength);
  }
}

}  // namespace
