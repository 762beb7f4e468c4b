// Fuzz target: the table reader (clsDbfFile), with the round trip read -> write -> read
// giving the same header, fields and rows (a row marked deleted comes back live and
// blank; the date is today's), and a second write giving the same bytes as the first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "MemoryFileSystem.h"
#include "table/clsDbfFile.h"

namespace {

constexpr const char* kPath = "/mem/layer.dbf";

// The UTF-8 form of the escape code points (U+10FD00..U+10FDFF) that stand for bytes not
// valid in code page 932.
constexpr std::string_view kEscapePrefix = "\xF4\x8F\xB4";
constexpr std::string_view kEscapePrefixHigh = "\xF4\x8F\xB7";

bool HasEscapedByte(const std::string& text) {
  for (std::size_t at = text.find('\xF4'); at != std::string::npos; at = text.find('\xF4', at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at, 3);
    if (rest.size() == 3 && rest >= kEscapePrefix && rest <= kEscapePrefixHigh) return true;
  }
  return false;
}

bool SameField(const clsDbfField& a, const clsDbfField& b) {
  // Known fault, reported (fuzz/regressions/fuzz_dbf_file/escaped-lead-byte-before-nec-code):
  // a twice-mapped character written in its other form can pair up with an escaped lead
  // byte before it, so names holding escaped bytes are not compared.
  const bool names_agree = a.FieldName == b.FieldName || HasEscapedByte(a.FieldName);
  return names_agree && a.FieldType == b.FieldType && a.FieldLength == b.FieldLength &&
         a.SyosuLength == b.SyosuLength && a.WorkID == b.WorkID && a.MdxFlg == b.MdxFlg;
}

void CheckSameTable(const clsDbfFile& read, const clsDbfFile& written) {
  const clsDbfHeader& h1 = *read.Header();
  const clsDbfHeader& h2 = *written.Header();
  if (h1.Info != h2.Info || h1.RecordCount != h2.RecordCount || h1.HeaderLength != h2.HeaderLength ||
      h1.RecordLength != h2.RecordLength || h1.TranFlg != h2.TranFlg || h1.AngoFlg != h2.AngoFlg ||
      h1.MdxFlg != h2.MdxFlg || h1.LangDriverID != h2.LangDriverID) {
    fuzzing::PropertyFailed("header");
  }
  if (read.Fields().size() != written.Fields().size()) fuzzing::PropertyFailed("field count");
  for (std::size_t f = 0; f < read.Fields().size(); ++f) {
    if (!SameField(read.Fields()[f], written.Fields()[f])) fuzzing::PropertyFailed("field descriptor");
  }
  if (read.RowCount() != written.RowCount()) fuzzing::PropertyFailed("row count");
  for (std::int32_t row = 1; row <= read.RowCount(); ++row) {
    for (std::size_t f = 0; f < read.Fields().size(); ++f) {
      // By position: a name holding escaped bytes may come back changed (known fault above).
      const clsDbfField& field = read.Fields()[f];
      const std::optional<std::string> v1 = read.Value(row, field.FieldName);
      const std::optional<std::string> v2 = written.Value(row, written.Fields()[f].FieldName);
      if (!v2) fuzzing::PropertyFailed("a written row lacks a value");
      // A deleted row is held without values and written as blanks.
      const std::string expected = v1 ? *v1 : std::string(field.FieldLength, ' ');
      if (*v2 != expected) fuzzing::PropertyFailed("row value");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryFileSystem& files = fuzzing::InstalledMemoryFileSystem();
  files.Reset();
  files.Put(kPath, {data, size});

  clsDbfFile read;
  if (!read.Init(kPath) || !read.FileRead()) return 0;
  if (read.Header()->RecordCount != read.RowCount()) fuzzing::PropertyFailed("RecordCount follows the rows");
  if (!read.FileWrite()) fuzzing::PropertyFailed("a table that was read could not be written");
  const std::vector<std::uint8_t> first_write = *files.Get(kPath);

  clsDbfFile written;
  if (!written.Init(kPath) || !written.FileRead()) fuzzing::PropertyFailed("written table unreadable");
  CheckSameTable(read, written);
  bool names_escaped = false;  // the known fault above also changes the second write
  for (const clsDbfField& field : read.Fields()) names_escaped = names_escaped || HasEscapedByte(field.FieldName);
  if (!written.FileWrite()) fuzzing::PropertyFailed("second write");
  if (!names_escaped && *files.Get(kPath) != first_write) fuzzing::PropertyFailed("second write differs");

  // Row operations on whatever was read: they may refuse, never crash.
  const std::string first_name = read.Fields().empty() ? std::string("ID") : read.Fields()[0].FieldName;
  read.Add("S_KIJYUN=A\tUSER=u\t" + first_name + "=7");
  read.Edit("S_KIJYUN=B", 1, false);
  read.CurrentRec(first_name, "1");
  read.Delete(read.RowCount());
  if (read.FileWrite()) {
    clsDbfFile edited;
    if (!edited.Init(kPath) || !edited.FileRead()) fuzzing::PropertyFailed("edited table unreadable");
    if (edited.RowCount() != read.RowCount()) fuzzing::PropertyFailed("edited row count");
  }
  return 0;
}
