// Fuzz target: the main-file reader (clsMainFile): null shapes, stepping by content length,
// padded records.  A file read whole is written back byte for byte (reserved header bytes
// zero, fewer than 8 bytes after the last record dropped) and reads back as the same
// records; a file refused whole says why, and reading it up to the damage never crashes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemoryFileSystem.h"
#include "SameBits.h"
#include "shape/clsMainFile.h"

namespace {

constexpr const char* kPath = "/mem/layer.shp";

using test::fuzz::SameBits;

bool SamePoint(const clsPoint& a, const clsPoint& b) { return SameBits(a.X, b.X) && SameBits(a.Y, b.Y); }

// written is first read back from what was written from read.
void CheckSameRecords(const clsMainFile& read, const clsMainFile& written) {
  if (!test::fuzz::SameHeader(*read.FileHeader(), *written.FileHeader()))
    test::fuzz::PropertyFailed("header");
  if (read.RecordCount() != written.RecordCount()) test::fuzz::PropertyFailed("record count");
  for (std::int32_t i = 1; i <= read.RecordCount(); ++i) {
    if (!(*read.RecordHeader(i) == *written.RecordHeader(i))) test::fuzz::PropertyFailed("record header");
    if (read.IsNull(i) != written.IsNull(i)) test::fuzz::PropertyFailed("null shape");
    const auto p1 = read.PointRecord(i);
    const auto p2 = written.PointRecord(i);
    if (p1.has_value() != p2.has_value()) test::fuzz::PropertyFailed("record kind");
    if (p1 && (p1->ShapeType != p2->ShapeType || !SameBits(p1->X, p2->X) || !SameBits(p1->Y, p2->Y))) {
      test::fuzz::PropertyFailed("point record");
    }
    const auto l1 = read.LineRecord(i);
    const auto l2 = written.LineRecord(i);
    if (l1.has_value() != l2.has_value()) test::fuzz::PropertyFailed("record kind");
    if (!l1) continue;
    if (l1->ShapeType != l2->ShapeType || !SameBits(l1->Xmin, l2->Xmin) || !SameBits(l1->Ymin, l2->Ymin) ||
        !SameBits(l1->Xmax, l2->Xmax) || !SameBits(l1->Ymax, l2->Ymax) || l1->PartsCount != l2->PartsCount ||
        l1->PointsCount != l2->PointsCount || l1->Parts.size() != l2->Parts.size() ||
        l1->Points.size() != l2->Points.size()) {
      test::fuzz::PropertyFailed("line record fixed part");
    }
    for (std::size_t k = 0; k < l1->Parts.size(); ++k) {
      if (l1->Parts[k] != l2->Parts[k]) test::fuzz::PropertyFailed("part start");
    }
    const std::size_t n = l1->Points.size();
    for (std::size_t k = 0; k < n; ++k) {
      if (!SamePoint(l1->Points[k], l2->Points[k])) test::fuzz::PropertyFailed("vertex");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::fuzz::MemoryFileSystem& files = test::fuzz::InstalledMemoryFileSystem();
  files.Reset();
  files.Put(kPath, {data, size});

  clsMainFile read;
  if (!read.Init(kPath)) return 0;
  if (!read.FileRead()) {
    if (read.LastError().ok()) test::fuzz::PropertyFailed("refused without a reason");
    if (read.FileReadUpToDamage() && read.Warning().empty())
      test::fuzz::PropertyFailed("damage without a warning");
    read.GetBound();
    return 0;
  }
  if (!read.FileWrite()) test::fuzz::PropertyFailed("a file that was read could not be written");
  const std::vector<std::uint8_t> first_write = *files.Get(kPath);
  std::vector<std::uint8_t> expected(data, data + size);
  std::fill(expected.begin() + 4, expected.begin() + 24, std::uint8_t{0});
  expected.resize(first_write.size());
  if (first_write.size() > size || size - first_write.size() >= 8 || first_write != expected) {
    test::fuzz::PropertyFailed("not written back byte for byte");
  }

  clsMainFile written;
  if (!written.Init(kPath) || !written.FileRead()) test::fuzz::PropertyFailed("written file unreadable");
  CheckSameRecords(read, written);
  if (!written.FileWrite() || *files.Get(kPath) != first_write)
    test::fuzz::PropertyFailed("second write differs");

  // The editing paths on whatever was read: they may refuse, but never crash or corrupt.
  PointCollection line;
  line.Add(MapPoint{136.75, 35.39});
  line.Add(MapPoint{136.76, 35.40});
  const std::int32_t count = read.RecordCount();
  read.Delete(1);
  read.AddLine(line);
  read.EditPolygon(line, count > 1 ? 1 : count);
  read.AddPoint(MapPoint{1.0, 2.0});
  if (!read.GetBound() && read.LastError().ok())
    test::fuzz::PropertyFailed("GetBound failed without a reason");
  if (read.FileWrite()) {
    clsMainFile edited;
    if (!edited.Init(kPath) || !edited.FileRead()) test::fuzz::PropertyFailed("edited file unreadable");
    if (edited.RecordCount() != read.RecordCount()) test::fuzz::PropertyFailed("edited record count");
  }
  return 0;
}
