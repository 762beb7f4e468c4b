#pragma once
// The index file (.shx) of a shape-file set, held whole in memory: its own header and one
// entry per main-file record (where the record starts and how long its content is), kept
// in step with clsMainFile by the edit session.  Every public operation catches its own
// failures; LastError() (a platform::Status) then says why, naming the file (SetReportPath)
// and, where that applies, the entry (from 1).  The reason is cleared at the start of each
// operation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "shape/LineFeed.h"
#include "shape/clsMainFileHeader.h"

class clsMainFile;

class clsIndexRecord {
 public:
  std::int32_t Offset = 0;      // 16-bit words from the start of the main file
  std::int32_t DataLength = 0;  // the record's content length in 16-bit words

  bool operator==(const clsIndexRecord&) const = default;
};

class clsIndexFile {
 public:
  // Clears the object; stores sPath when it names an existing ordinary file.
  bool Init(const std::string& sPath);
  // Loads the file: as many entries as the header's FileLength announces and the file holds.
  // A file shorter than its header or without the file code 9994 is refused.
  bool FileRead();
  // FileRead from the bytes main_file's FileRead took from this very file (IndexRead), when
  // it holds them; else FileRead.  A layer's index is then read once, not once for each.
  bool FileReadAlong(const clsMainFile& main_file);
  // Init and FileRead of bytes already read from path: path is bound without being looked at
  // again.
  bool ReadBytes(const std::string& path, std::span<const std::uint8_t> bytes);
  bool FileWrite();
  // Writes the file anew with an entry for each polyline of feed after the entries held,
  // as Add and SetOffset would have made them, without holding them; the object is left
  // unchanged.
  bool FileWriteWith(const shape::LineFeed& feed);
  // Each failed call leaves the object as it was.
  bool Add(std::int32_t lngDataLength);
  bool Edit(std::int32_t lngDataLength, std::int32_t vlngEditIndex);
  bool Delete(std::int32_t Index);
  // Offsets from the content lengths: 50 for entry 1, then previous + its DataLength + 4.
  bool SetOffset();
  // Takes the eight bounds of the main file's header; false when either header is absent.
  bool SetBound(const clsMainFileHeader* cHeader);

  std::int32_t EntryCount() const { return static_cast<std::int32_t>(colIndexRecord.size()); }
  // Undo of Add.
  bool DropLast();
  // From 1; 0 when out of range.
  std::int32_t DataLengthAt(std::int32_t index) const;

  // Read access for tests and tools: the header (null before a successful FileRead) and
  // the entry at a position from 1 (null out of range).
  const clsMainFileHeader* Header() const { return FileHeader ? &*FileHeader : nullptr; }
  const clsIndexRecord* Entry(std::int32_t index) const;

  // Why the last operation failed; ok() after a success.  A refused file names the byte of
  // the header field at fault beside the words.
  const platform::Status& LastError() const { return last_error_; }
  // The path reasons name (the layer's own, while the object works on a copy); the bound
  // path when none was set.
  void SetReportPath(const std::string& path) { report_path_ = path; }
  // After FileRead: later writes go to path instead of the file read, which need not exist
  // (an edit session that read the template writes its working copy there).
  void SetWritePath(const std::string& path) { sFilePath = path; }
  // Whether a write makes the file's data durable before it takes the file's name
  // (Sync::kData, the default).  An edit session's working copies count only once its
  // commit has synced them, so the session writes them with Sync::kNone: one sync a file.
  void SetWriteSync(platform::Sync sync) { write_sync_ = sync; }
  // Placing::kScratch for the same working copies: where nothing has the name yet, the file
  // is written under it directly, without a temporary name and a rename.
  void SetWritePlacing(platform::Placing placing) { write_placing_ = placing; }

 private:
  void Clear();
  // FileRead's work on the file's bytes.
  bool Parse(std::span<const std::uint8_t> bytes);
  // The reason, prefixed with the report path; record (from 1) beside it when given.
  bool Fail(const std::string& what);
  bool Fail(const std::string& what, std::int64_t record);
  bool FileWriteWith(const shape::LineFeed* more);
  // The file: header, the entries held, then an entry for each line of more (may be null);
  // the one writer of the file, FileWrite's and FileWriteWith's.
  bool WriteEntries(platform::ByteSink& sink, const clsMainFileHeader& header,
                    const shape::LineFeed* more) const;

  std::optional<clsMainFileHeader> FileHeader;
  std::vector<clsIndexRecord> colIndexRecord;
  std::string sFilePath;
  platform::Sync write_sync_ = platform::Sync::kData;
  platform::Placing write_placing_ = platform::Placing::kReplace;
  platform::Status last_error_;
  std::string report_path_;
};

namespace shape {

// Entries announced by an index FileLength: (FileLength - 50) / 4 rounded to the nearest
// integer, halves to the even neighbour; none below 50.
std::int64_t AnnouncedIndexEntries(std::int32_t file_length_words);

}  // namespace shape
