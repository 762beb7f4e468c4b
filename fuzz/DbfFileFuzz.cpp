// Fuzz target: the table reader (clsDbfFile), with the round trip read -> write -> read
// giving the same header, fields and rows (a row marked deleted comes back live and
// blank; the date is today's), and a second write giving the same bytes as the first.
// Input starting "cpg=NAME\n" puts a .cpg holding NAME beside the table, so every code page
// is reached through both its .cpg name and its language-driver byte (byte 29).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "MemoryFileSystem.h"
#include "table/clsDbfFile.h"

namespace {

constexpr const char* kPath = "/mem/layer.dbf";
constexpr const char* kCpgPath = "/mem/layer.cpg";
constexpr std::string_view kCpgPrefix = "cpg=";

bool SameField(const clsDbfField& a, const clsDbfField& b) {
  return a.FieldName == b.FieldName && a.FieldType == b.FieldType && a.FieldLength == b.FieldLength &&
         a.SyosuLength == b.SyosuLength && a.WorkID == b.WorkID && a.MdxFlg == b.MdxFlg;
}

void CheckSameTable(const clsDbfFile& read, const clsDbfFile& written) {
  const clsDbfHeader& h1 = *read.Header();
  const clsDbfHeader& h2 = *written.Header();
  if (h1.Info != h2.Info || h1.RecordCount != h2.RecordCount || h1.HeaderLength != h2.HeaderLength ||
      h1.RecordLength != h2.RecordLength || h1.TranFlg != h2.TranFlg || h1.AngoFlg != h2.AngoFlg ||
      h1.MdxFlg != h2.MdxFlg || h1.LangDriverID != h2.LangDriverID) {
    test::fuzz::PropertyFailed("header");
  }
  if (read.Fields().size() != written.Fields().size()) test::fuzz::PropertyFailed("field count");
  for (std::size_t f = 0; f < read.Fields().size(); ++f) {
    if (!SameField(read.Fields()[f], written.Fields()[f])) test::fuzz::PropertyFailed("field descriptor");
  }
  if (read.RowCount() != written.RowCount()) test::fuzz::PropertyFailed("row count");
  for (std::int32_t row = 1; row <= read.RowCount(); ++row) {
    for (std::size_t f = 0; f < read.Fields().size(); ++f) {
      const clsDbfField& field = read.Fields()[f];
      const std::optional<std::string> v1 = read.Value(row, field.FieldName);
      const std::optional<std::string> v2 = written.Value(row, field.FieldName);
      if (!v2) test::fuzz::PropertyFailed("a written row lacks a value");
      // A deleted row is held without values and written as blanks.
      const std::string expected = v1 ? *v1 : std::string(field.FieldLength, ' ');
      if (*v2 != expected) test::fuzz::PropertyFailed("row value");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::fuzz::MemoryFileSystem& files = test::fuzz::InstalledMemoryFileSystem();
  files.Reset();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, kCpgPrefix.size()) == kCpgPrefix) {
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) return 0;
    files.Put(kCpgPath, {data + kCpgPrefix.size(), end - kCpgPrefix.size()});
    data += end + 1;
    size -= end + 1;
  }
  files.Put(kPath, {data, size});

  clsDbfFile read;
  if (!read.Init(kPath) || !read.FileRead()) {
    if (read.LastError().ok()) test::fuzz::PropertyFailed("a refusal without a reason");
    return 0;
  }
  if (read.Header()->RecordCount != read.RowCount())
    test::fuzz::PropertyFailed("RecordCount follows the rows");
  if (!read.FileWrite()) test::fuzz::PropertyFailed("a table that was read could not be written");
  const std::vector<std::uint8_t> first_write = *files.Get(kPath);

  clsDbfFile written;
  if (!written.Init(kPath) || !written.FileRead()) test::fuzz::PropertyFailed("written table unreadable");
  if (written.EncodingName() != read.EncodingName())
    test::fuzz::PropertyFailed("written in another code page");
  CheckSameTable(read, written);
  if (!written.FileWrite()) test::fuzz::PropertyFailed("second write");
  if (*files.Get(kPath) != first_write) test::fuzz::PropertyFailed("second write differs");

  // Row operations on whatever was read: they may refuse, never crash.
  const std::string first_name = read.Fields().empty() ? std::string("ID") : read.Fields()[0].FieldName;
  read.Add("S_KIJYUN=A\tUSER=u\t" + first_name + "=7");
  read.Edit("S_KIJYUN=B", 1, false);
  read.CurrentRec(first_name, "1");
  read.Delete(read.RowCount());
  if (read.FileWrite()) {
    clsDbfFile edited;
    if (!edited.Init(kPath) || !edited.FileRead()) test::fuzz::PropertyFailed("edited table unreadable");
    if (edited.RowCount() != read.RowCount()) test::fuzz::PropertyFailed("edited row count");
  }
  return 0;
}
