#pragma once
// A dBASE table (.dbf) held whole in memory for an edit session: loaded at once from the
// bound file, rows added, replaced, removed and found from attribute strings, and written
// back whole.  Row n belongs to feature n (from 1).
//
// Text is in the code page the layer's .cpg names, else the one of the language-driver byte,
// else code page 932 (TableEncoding.h); a table is written back in the code page it was
// read in.  Add and a fed write (FileWriteWith) build a row by the same rules (RowBuilder),
// into the values held or straight into the file's form, and one writer (WriteRows) lays
// the rows held and the fed ones.  Every public operation keeps its plain result (Boolean,
// row, 0) and leaves the reason of a failure in LastError() (a platform::Status naming the
// file and, for a row, its number), which the next public call clears.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileBuffer.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "table/RowFeed.h"
#include "table/RowStore.h"
#include "table/clsDbfField.h"
#include "table/clsDbfHeader.h"

namespace platform {
class BufferedSink;
}  // namespace platform

class clsDbfFile {
 public:
  clsDbfFile() = default;
  ~clsDbfFile();
  clsDbfFile(const clsDbfFile&) = delete;
  clsDbfFile& operator=(const clsDbfFile&) = delete;

  // The path reasons name instead of the bound one (the layer's own path while the session
  // works on a copy); empty: the bound path.
  void SetReportPath(const std::string& path) { report_path_ = path; }
  // The .cpg file FileRead takes the code page from instead of the one beside the bound
  // file (the bound path with .cpg for .dbf); empty: that one.  A missing file is no .cpg.
  void SetCpgPath(const std::string& path) { cpg_path_ = path; }
  // After FileRead: later writes go to path instead of the file read, which need not exist
  // (an edit session that read the template writes its working copy there).
  void SetWritePath(const std::string& path) { table_path_ = path; }
  // Whether a write makes the file's data durable before it takes the file's name
  // (Sync::kData, the default).  An edit session's working copies count only once its
  // commit has synced them, so the session writes them with Sync::kNone: one sync a file.
  void SetWriteSync(platform::Sync sync) { write_sync_ = sync; }
  // Placing::kScratch for the same working copies: where nothing has the name yet, the file
  // is written under it directly, without a temporary name and a rename.
  void SetWritePlacing(platform::Placing placing) { write_placing_ = placing; }
  // Rows FileWriteWith builds at a time (on two cores for a long write): a block of the
  // default is a few hundred kilobytes.  Tests set it small; the bytes written never change.
  static constexpr std::size_t kFedBlockRows = 4096;
  void SetFedBlockRows(std::size_t rows) { fed_block_rows_ = rows; }

  // Drops any loaded table, then binds sPath when an ordinary file exists there (a failed
  // call keeps the path bound before).
  bool Init(const std::string& sPath);
  // Loads the bound file: header, field descriptors and every row (deleted rows as empty).
  bool FileRead();
  // Init and FileRead of bytes already read from path, with the code page from cpg (the
  // bytes of the .cpg FileRead would read; nothing when there is none): no file is looked at.
  bool ReadBytes(const std::string& path, platform::FileBuffer table,
                 std::optional<std::span<const std::uint8_t>> cpg);
  // Replaces the bound file with the table: today's date, the rows held, every row live.
  bool FileWrite();
  // The same with the rows of feed after the rows held, each as Add would have stored it
  // from an attribute string of its keys and values (the automatic numbers going on from
  // the last row's unless blnNotIDFlg), without holding them.  The table held is unchanged.
  bool FileWriteWith(const table::RowFeed& feed, bool blnNotIDFlg);
  // Why the file would not be read back once more_rows rows were written after the rows
  // held (it would be larger than a table is read, 4 GiB); ok() when it would.  The writes
  // refuse such a table before they write a byte.
  platform::Status SizeProblem(std::size_t more_rows) const;
  // The automatic number Add would give the next row; nothing when none can be given, with
  // the reason in reason when given (the number does not fit its field, ...).
  std::optional<std::int64_t> NextAutomaticNumber(platform::Status* reason = nullptr) const;

  // Appends a row from an attribute string ("KEY=value" items separated by tabs), with the
  // next automatic number in the first field unless blnNotIDFlg.
  bool Add(const std::string& strAttr, bool blnNotIDFlg = false);
  // Replaces row vlngEditIndex (from 1) whole by a row built from strAttr, keeping its number
  // in the first field unless vblnNotIDFlg.
  bool Edit(const std::string& strAttr, int32_t vlngEditIndex, bool vblnNotIDFlg);
  // Removes row Index (from 1); later rows move up.
  bool Delete(int32_t Index);
  // The first row (from 1) whose value under sKey equals sVal, blanks trimmed; 0 for none, and
  // 0 as soon as a row has no value under sKey.
  int32_t CurrentRec(const std::string& sKey, const std::string& sVal) const;
  // Rows held, 0 when nothing is loaded.
  int32_t RowCount() const;

  // Why the last public call failed ("PATH: what"), ok() after a success; beside the words,
  // the row it is about, and for a refused file the byte of the header field or field
  // descriptor at fault.
  const platform::Status& LastError() const { return last_error_; }
  // What the last FileRead passed over (an unknown code page name or language driver),
  // one line each; the table was read all the same.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // The converter's name of the code page of the text ("CP932", "UTF-8", "CP1251", ...),
  // and where it came from: ".cpg", "language driver" or "default".
  const std::string& EncodingName() const { return code_page_.Name(); }
  const std::string& EncodingSource() const { return encoding_source_; }

  // Read access for tools and tests.
  const std::string& TablePath() const { return table_path_; }
  // Nothing until a load succeeds.
  const clsDbfHeader* Header() const { return header_ ? &*header_ : nullptr; }
  const std::vector<clsDbfField>& Fields() const { return fields_; }
  // The value of row (from 1) under field_name (any letter case); nothing when the row has
  // no value there, the field does not exist or the row is out of range.
  std::optional<std::string> Value(int32_t row, std::string_view field_name) const;

 private:
  void Clear();
  void Parse(platform::FileBuffer file);
  // Parse's steps: the field descriptors (each name's 11 bytes kept as the file holds
  // them), then the rows, ASCII ones left in the file's bytes and the others decoded.
  void ReadDescriptors(const std::uint8_t* data, const clsDbfHeader& header, std::size_t field_count,
                       std::vector<clsDbfField>& fields,
                       std::vector<std::array<std::uint8_t, 11>>& name_areas) const;
  void ReadRows(const std::uint8_t* data, std::size_t data_start, std::size_t row_bytes,
                std::size_t row_count, std::span<const std::uint8_t> widths);
  // Chooses the code page for the table whose language-driver byte is language_driver.
  void ChooseCodePage(std::uint8_t language_driver);
  // Starts a public call: no reason yet.
  void Begin() const { last_error_ = {}; }
  // Records "PATH: reason" as the last error and returns false; row (from 1), when the
  // reason is about one, goes beside it.
  bool Fail(std::string_view reason) const;
  bool Fail(std::string_view reason, std::int64_t row) const;
  // Records the reason of the exception being handled; for the catch of a public call.
  bool FailFromException() const;
  const std::string& ReportPath() const { return report_path_.empty() ? table_path_ : report_path_; }
  // The header, descriptors and terminator as written, for a table of row_count rows.
  std::vector<std::uint8_t> BuildHeader(std::size_t row_count) const;
  // Row r (from 0) in its file form, flag byte first, at `at`.
  void EncodeRow(std::size_t r, std::uint8_t* at) const;
  // A value of field f in its file form at `at` (the field's width).
  void EncodeField(std::string_view value, std::size_t f, std::uint8_t* at) const;
  // A row built from keyed values by the rules Add and FileWriteWith share, into a target:
  // the values stored (Add) or the row laid in its file form (a fed write).
  class RowBuilder;
  struct StoredRow;
  struct LaidRow;
  // The rows of a feed, as FileWriteWith writes them after the rows held.
  class FedRows;
  // The whole file, piece by piece, with the rows of more (may be null) after those held.
  bool WriteRows(platform::ByteSink& sink, FedRows* more) const;
  // The rows of more after what out holds, built in blocks of FedBlockRows rows, on two
  // cores where more allows it.
  bool WriteFedRows(platform::BufferedSink& out, FedRows& more) const;
  // The automatic number after the number text last (the last row's; empty for none).
  std::string NumberAfter(std::string_view last, std::size_t row) const;
  // The automatic number next as stored in the first field of row (from 1), right-aligned.
  std::string NumberText(double next, std::size_t row) const;
  // The position (from 0) of the field named name, letter case ignored; -1 for none.
  int FindField(std::string_view name) const;
  // The text stored for value in a numeric field of row (from 1): fixed decimals,
  // right-aligned; a number whose sign and integer digits do not fit the width fails.
  std::string NumericValue(std::string_view value, const clsDbfField& field, std::size_t row) const;
  // The same for a number that an attribute string would carry as its 15-digit text.
  std::string NumericValue(double number, const clsDbfField& field, std::size_t row) const;
  // The automatic number next for row (from 1), right-aligned in the first field.
  std::string NextNumber(std::size_t row) const;
  // The number text the automatic numbers go on from: the last row's; when that is blank or
  // text, the highest number of any row, so that no number is given twice; empty for a
  // table without numbers.  A last row deleted in the file has no value: the call fails.
  std::string_view LastNumber(std::size_t row) const;
  // The value as written in a field of width bytes, in the table's code page: left-aligned,
  // blank-padded, cut at the width without splitting a double-byte character.
  std::string FuncFormatString(std::string_view text, std::uint8_t width) const;

  std::string table_path_;
  platform::Sync write_sync_ = platform::Sync::kData;
  platform::Placing write_placing_ = platform::Placing::kReplace;
  std::string report_path_;
  std::string cpg_path_;
  // While ReadBytes parses: the .cpg bytes it was given, instead of reading the file.
  bool cpg_given_ = false;
  std::optional<std::span<const std::uint8_t>> given_cpg_;
  mutable platform::Status last_error_;
  std::vector<std::string> warnings_;
  platform::CodePage code_page_;
  std::string encoding_source_ = "default";
  std::optional<clsDbfHeader> header_;
  std::vector<clsDbfField> fields_;
  // Each descriptor's name area as read (zero after the name).  Columns never change, so the names are
  // written back as these bytes: decoding then encoding can differ from them where code page 932 maps a
  // character twice, or where an invalid byte would pair up with the next one.
  std::vector<std::array<std::uint8_t, 11>> name_areas_;
  table::RowStore rows_;
  std::size_t fed_block_rows_ = kFedBlockRows;
};
