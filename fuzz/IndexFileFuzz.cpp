// Fuzz target: the index reader (clsIndexFile), with the round trip read -> write -> read
// giving the same header and entries, and the session's end-of-edit steps (SetOffset,
// SetBound, FileWrite) after an Add and a Delete.
#include <cstddef>
#include <cstdint>

#include "MemoryFileSystem.h"
#include "SameBits.h"
#include "shape/clsIndexFile.h"

namespace {

constexpr const char* kPath = "/mem/layer.shx";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::fuzz::MemoryFileSystem& files = test::fuzz::InstalledMemoryFileSystem();
  files.Reset();
  files.Put(kPath, {data, size});

  clsIndexFile read;
  if (!read.Init(kPath) || !read.FileRead()) return 0;
  if (read.EntryCount() > shape::AnnouncedIndexEntries(read.Header()->FileLength)) {
    test::fuzz::PropertyFailed("more entries than FileLength announces");
  }
  if (!read.FileWrite()) test::fuzz::PropertyFailed("an index that was read could not be written");
  const std::vector<std::uint8_t> first_write = *files.Get(kPath);

  clsIndexFile written;
  if (!written.Init(kPath) || !written.FileRead()) test::fuzz::PropertyFailed("written index unreadable");
  if (!test::fuzz::SameHeader(*read.Header(), *written.Header())) test::fuzz::PropertyFailed("header");
  if (read.EntryCount() != written.EntryCount()) test::fuzz::PropertyFailed("entry count");
  for (std::int32_t i = 1; i <= read.EntryCount(); ++i) {
    if (!(*read.Entry(i) == *written.Entry(i))) test::fuzz::PropertyFailed("entry");
  }
  if (!written.FileWrite() || *files.Get(kPath) != first_write)
    test::fuzz::PropertyFailed("second write differs");

  // The session's path: one more record, the first one gone, offsets and bounds redone.
  // Add and SetOffset may refuse a length that no longer fits 32 bits, never wrap it.
  const std::int32_t before = read.EntryCount();
  const std::int64_t length_before = read.Header()->FileLength;
  const bool added = read.Add(20);
  const bool deleted = read.Delete(1);
  if (read.EntryCount() != before + (added ? 1 : 0) - (deleted ? 1 : 0)) {
    test::fuzz::PropertyFailed("entry count after edits");
  }
  if (read.Header()->FileLength != length_before + (added ? 4 : 0) - (deleted ? 4 : 0)) {
    test::fuzz::PropertyFailed("FileLength after edits");
  }
  clsMainFileHeader bounds;
  bounds.Xmin = 1.0;
  bounds.Ymax = 2.0;
  if (!read.SetBound(&bounds)) test::fuzz::PropertyFailed("SetBound");
  if (read.SetOffset()) {
    if (read.EntryCount() > 0 && read.Entry(1)->Offset != 50) test::fuzz::PropertyFailed("first offset");
    if (!read.FileWrite()) test::fuzz::PropertyFailed("end-of-edit write");
  }
  return 0;
}
