/*
 * Holds a shape index in memory as its header and one entry per record, each an offset and a
 * content length in 16-bit words, and writes it back. A read (FileRead, FileReadAlong with the
 * bytes the main file already read, or ReadBytes) sets both or leaves the header empty, and every
 * edit and write fails while it is empty. Add, Edit and Delete change lengths and counts; Add
 * gives a provisional offset, and SetOffset recomputes every offset from the lengths. A failure
 * returns false with last_error_ set, and exceptions are caught at each public call.
 */
#include "shape/clsIndexFile.h"

#include <algorithm>
#include <string>

#include "common/Bytes.h"
#include "common/RoundHalfEven.h"
#include "platform/BufferedSink.h"
#include "platform/FileBuffer.h"
#include "platform/FileSystem.h"
#include "shape/BoundPath.h"
#include "shape/ByteOrder.h"
#include "shape/Fit32.h"
#include "shape/ShapeLayout.h"
#include "shape/clsMainFile.h"

using namespace shape::layout;
using shape::Fit32;

namespace {

constexpr const char* kNotRead = "nothing read (FileRead failed or was not called)";
constexpr const char* kZeroLength = "content length 0 (the main file's operation failed)";
constexpr const char* kTooLong = "the file would exceed 2^31 words";

// Where the record after one at offset (words) with data_length words of content starts.
std::int64_t OffsetAfter(std::int64_t offset, std::int32_t data_length) {
  // The 4 is the record header's words: a record at 50 with 10 words of content puts the next one
  // at 50 + 10 + 4 = 64.
  return offset + data_length + kRecordHeaderWords;
}

std::string NoEntry(std::int32_t index, std::int32_t count) {
  return "no entry " + std::to_string(index) + " (the index holds " + std::to_string(count) + ")";
}

}  // namespace

namespace shape {

// The words after the 100-byte (50-word) header, divided by an entry's 4 words through
// rounding::DivideHalfEven: FileLength 62 leaves 12 words, 3 entries. A length at or below the
// header gives 0.
std::int64_t AnnouncedIndexEntries(std::int32_t file_length_words) {
  const std::int64_t words = std::int64_t{file_length_words} - kFileHeaderWords;
  if (words <= 0) return 0;
  return rounding::DivideHalfEven(words, kIndexEntryWords);
}

}  // namespace shape

bool clsIndexFile::Fail(const std::string& what) {
  last_error_ = shape::Reason(sFilePath, report_path_, what);
  return false;
}

// Also pins the error to the entry number asked for (from 1).
bool clsIndexFile::Fail(const std::string& what, std::int64_t record) {
  Fail(what);
  last_error_.AtRecord(record);
  return false;
}

// An empty FileHeader is the not-read state that every edit and write checks.
void clsIndexFile::Clear() {
  FileHeader.reset();
  colIndexRecord = {};
}

bool clsIndexFile::Init(const std::string& sPath) {
  return shape::BindExisting(sPath, report_path_, sFilePath, last_error_, [this] { Clear(); });
}

bool clsIndexFile::FileRead() {
  // Reset first so a successful read leaves no earlier error behind.
  last_error_ = {};
  try {
    // Cleared before reading, so a failed read leaves the not-read state and not the previous
    // contents.
    Clear();
    const std::optional<platform::FileBuffer> buffer = shape::ReadBound(sFilePath, report_path_, last_error_);
    return buffer && Parse(buffer->Bytes());
  } catch (...) {
    Clear();
    return Fail("could not be read");
  }
}

bool clsIndexFile::FileReadAlong(const clsMainFile& main_file) {
  const platform::FileBuffer* read = main_file.IndexRead();
  // Takes the main file's bytes only when it read the index at this same path; otherwise, or when
  // this object has no path, the index is read from disk.
  if (read == nullptr || sFilePath.empty() || main_file.IndexPath() != sFilePath) return FileRead();
  last_error_ = {};
  try {
    Clear();
    return Parse(read->Bytes());
  } catch (...) {
    Clear();
    return Fail("could not be read");
  }
}

bool clsIndexFile::ReadBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  last_error_ = {};
  try {
    Clear();
    // Kept so a later FileWrite writes to this path.
    sFilePath = path;
    return Parse(bytes);
  } catch (...) {
    Clear();
    return Fail("could not be read");
  }
}

bool clsIndexFile::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeaderBytes) {
    return Fail("shorter than its 100-byte header (" + std::to_string(bytes.size()) + " bytes)");
  }
  clsMainFileHeader header = shape::ReadFileHeader(bytes);
  if (header.FileCode != kFileCode) {
    Fail("file code " + std::to_string(header.FileCode) + " is not 9994: not a shape index");
    last_error_.AtByte(kFileCodeAt);
    return false;
  }
  // The count comes from FileLength; entries it announces beyond the end of the file
  // are not there and are not invented.
  const std::size_t present = (bytes.size() - kFileHeaderBytes) / kIndexEntryBytes;
  const std::size_t count =
      std::min(present, static_cast<std::size_t>(shape::AnnouncedIndexEntries(header.FileLength)));
  std::vector<clsIndexRecord> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + kFileHeaderBytes + i * kIndexEntryBytes;
    entries.push_back(clsIndexRecord{shape::SwapLong(bytes::ReadI32LE(e + kIndexOffsetAt)),
                                     shape::SwapLong(bytes::ReadI32LE(e + kIndexDataLengthAt))});
  }
  // Header and entries are set together, only after every entry is read.
  FileHeader = header;
  colIndexRecord = std::move(entries);
  return true;
}

bool clsIndexFile::FileWrite() { return FileWriteWith(nullptr); }

bool clsIndexFile::FileWriteWith(const shape::LineFeed& feed) { return FileWriteWith(&feed); }

bool clsIndexFile::FileWriteWith(const shape::LineFeed* more) {
  last_error_ = {};
  try {
    if (sFilePath.empty()) return Fail("no file to write");
    if (!FileHeader) return Fail(kNotRead);
    const std::size_t more_count = more != nullptr ? more->LineCount() : 0;
    // Each extra line adds one 4-word entry: FileLength 62 with 2 lines becomes 70.
    const std::int64_t file_words =
        std::int64_t{FileHeader->FileLength} + static_cast<std::int64_t>(more_count) * kIndexEntryWords;
    if (!Fit32(file_words)) return Fail(kTooLong);
    // A copy: a write with extra lines leaves the held FileHeader as it was.
    clsMainFileHeader header = *FileHeader;
    header.FileLength = static_cast<std::int32_t>(file_words);
    platform::FileSystem& files = platform::Files();
    // Replaced in one step: a failed write leaves the file as it was.
    if (!files.WriteFileFrom(
            sFilePath, [&](platform::ByteSink& sink) { return WriteEntries(sink, header, more); },
            write_sync_, write_placing_)) {
      return Fail("could not be written: " + files.LastError().Message());
    }
    return true;
  } catch (...) {
    return Fail("not written");
  }
}

bool clsIndexFile::WriteEntries(platform::ByteSink& sink, const clsMainFileHeader& header,
                                const shape::LineFeed* more) const {
  // Streamed through a small reused buffer: the file is never built whole in memory.
  constexpr std::size_t kBufferEntries = 32768;  // 256 KiB
  std::vector<std::uint8_t> head(kFileHeaderBytes);
  shape::WriteFileHeader(header, head);
  if (!sink.Put(head)) return false;
  // The buffer holds at least one entry and at most 32768: 10 entries need 80 bytes, and a large
  // index stops at 256 KiB.
  const std::size_t more_count = more != nullptr ? more->LineCount() : 0;
  // No bigger than the entries need: fresh memory costs more than a small write.
  platform::BufferedSink out(
      sink,
      std::clamp<std::size_t>(colIndexRecord.size() + more_count, 1, kBufferEntries) * kIndexEntryBytes);
  const auto put = [&](std::int32_t offset, std::int32_t data_length) {
    std::uint8_t* w = out.Room(kIndexEntryBytes);
    // A null Room ends the write with false.
    if (w == nullptr) return false;
    bytes::WriteI32LE(w + kIndexOffsetAt, shape::SwapLong(offset));
    bytes::WriteI32LE(w + kIndexDataLengthAt, shape::SwapLong(data_length));
    return true;
  };
  for (const clsIndexRecord& entry : colIndexRecord) {
    if (!put(entry.Offset, entry.DataLength)) return false;
  }
  // The lines of more follow the entries held, each as Add then SetOffset would have made
  // its entry: placed after the one before.
  std::int64_t next_offset = kFileHeaderWords;
  // A last entry at 50 with 48 words puts the first line at 102; each line's length is that of a
  // one-part polyline (polygon false).
  if (!colIndexRecord.empty())
    next_offset = OffsetAfter(colIndexRecord.back().Offset, colIndexRecord.back().DataLength);
  for (std::size_t k = 0; k < more_count; ++k) {
    const std::optional<std::int32_t> words = shape::OnePartLineWords(more->LinePoints(k).size(), false);
    const std::optional<std::int32_t> offset = Fit32(next_offset);
    // A line whose words or offset does not fit 32 bits fails the whole write.
    if (!words || !offset) return false;
    if (!put(*offset, *words)) return false;
    next_offset = OffsetAfter(next_offset, *words);
  }
  return out.Flush();
}

bool clsIndexFile::Add(std::int32_t lngDataLength) {
  last_error_ = {};
  try {
    if (!FileHeader) return Fail(kNotRead);
    if (lngDataLength == 0) return Fail(kZeroLength);
    const std::optional<std::int32_t> file_length =
        Fit32(std::int64_t{FileHeader->FileLength} + kIndexEntryWords);
    // Provisional offset (SetOffset sets the real one); one that does not fit 32 bits is
    // refused rather than wrapped.
    std::optional<std::int32_t> offset = 0;
    // The first entry gets offset 0; a later one goes right after the last entry.
    if (!colIndexRecord.empty()) {
      const clsIndexRecord& last = colIndexRecord.back();
      offset = Fit32(OffsetAfter(last.Offset, last.DataLength));
    }
    // Both values are checked before the push, so a refused Add changes neither the entries nor
    // FileLength.
    if (!file_length || !offset) return Fail(kTooLong);
    colIndexRecord.push_back(clsIndexRecord{*offset, lngDataLength});
    FileHeader->FileLength = *file_length;
    return true;
  } catch (...) {
    return Fail("not enough memory");
  }
}

bool clsIndexFile::Edit(std::int32_t lngDataLength, std::int32_t vlngEditIndex) {
  last_error_ = {};
  if (!FileHeader) return Fail(kNotRead);
  if (lngDataLength == 0) return Fail(kZeroLength);
  if (vlngEditIndex < 1 || vlngEditIndex > EntryCount())
    return Fail(NoEntry(vlngEditIndex, EntryCount()), vlngEditIndex);
  // Only the length changes; later entries keep their offsets until SetOffset.
  colIndexRecord[static_cast<std::size_t>(vlngEditIndex - 1)].DataLength = lngDataLength;
  return true;
}

bool clsIndexFile::Delete(std::int32_t Index) {
  last_error_ = {};
  if (!FileHeader) return Fail(kNotRead);
  if (Index < 1 || Index > EntryCount()) return Fail(NoEntry(Index, EntryCount()), Index);
  const std::optional<std::int32_t> file_length =
      Fit32(std::int64_t{FileHeader->FileLength} - kIndexEntryWords);
  if (!file_length) return Fail(kTooLong);
  // Later entries move down one place and keep their offsets until SetOffset.
  colIndexRecord.erase(colIndexRecord.begin() + (Index - 1));
  FileHeader->FileLength = *file_length;
  return true;
}

// On an empty index EntryCount() is 0, so this fails with "no entry 0".
bool clsIndexFile::DropLast() { return Delete(EntryCount()); }

bool clsIndexFile::SetOffset() {
  last_error_ = {};
  if (!FileHeader) return Fail(kNotRead);
  // Checked whole before anything changes: an offset past 32 bits fails the call.
  std::int64_t running = kFileHeaderWords;
  for (const clsIndexRecord& entry : colIndexRecord) {
    if (!Fit32(running)) return Fail(kTooLong);
    running = OffsetAfter(running, entry.DataLength);
  }
  // Lengths 10 and 48 give offsets 50 and 64 (50 + 10 + 4).
  running = kFileHeaderWords;
  for (clsIndexRecord& entry : colIndexRecord) {
    entry.Offset = static_cast<std::int32_t>(running);
    running = OffsetAfter(running, entry.DataLength);
  }
  return true;
}

bool clsIndexFile::SetBound(const clsMainFileHeader* cHeader) {
  last_error_ = {};
  if (!FileHeader) return Fail(kNotRead);
  if (cHeader == nullptr) return Fail("no main-file header to take the bounds from");
  // Only the eight bound fields are taken; every other field, FileLength among them, stays the
  // index's own.
  FileHeader->Xmin = cHeader->Xmin;
  FileHeader->Xmax = cHeader->Xmax;
  FileHeader->Ymin = cHeader->Ymin;
  FileHeader->Ymax = cHeader->Ymax;
  FileHeader->Zmin = cHeader->Zmin;
  FileHeader->Zmax = cHeader->Zmax;
  FileHeader->Mmin = cHeader->Mmin;
  FileHeader->Mmax = cHeader->Mmax;
  return true;
}

std::int32_t clsIndexFile::DataLengthAt(std::int32_t index) const {
  const clsIndexRecord* entry = Entry(index);
  // 0 stands for no such entry, a length Add and Edit both refuse.
  return entry != nullptr ? entry->DataLength : 0;
}

const clsIndexRecord* clsIndexFile::Entry(std::int32_t index) const {
  // Entries are numbered from 1; the pointer stays valid until the entries change.
  if (index < 1 || index > EntryCount()) return nullptr;
  return &colIndexRecord[static_cast<std::size_t>(index - 1)];
}
