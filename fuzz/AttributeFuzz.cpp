// Fuzz target: the attribute string through Add and Edit of a small loaded table, then the
// round trip write -> read giving every value as the writer fits it to its field.
// Input: byte 0 chooses NotIDFlg (bit 0) and the row Edit replaces (bits 1-2, 0 to 3);
// the rest is the attribute string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MemoryFileSystem.h"
#include "common/Bytes.h"
#include "platform/Cp932.h"
#include "table/clsDbfFile.h"

namespace {

constexpr const char* kPath = "/mem/kobrant.dbf";

struct FieldSpec {
  const char* name;
  char type;
  std::uint8_t width_bytes;
  std::uint8_t decimals;
};
// The automatic number first, then character and numeric fields of the driver's kind.
constexpr FieldSpec kFields[] = {{"ID", 'N', 10, 0},
                                 {"S_KIJYUN", 'C', 20, 0},
                                 {"HENCYO", 'N', 12, 3},
                                 {"KYUMEN", 'F', 14, 4},
                                 {"USER", 'C', 8, 0}};
constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kDescriptorBytes = 32;

// Two live rows and one deleted one between them.
std::vector<std::uint8_t> SmallTable() {
  std::size_t row_bytes = 1;
  for (const FieldSpec& f : kFields) row_bytes += f.width_bytes;
  const std::size_t header_length = kHeaderBytes + kFieldCount * kDescriptorBytes + 1;
  std::vector<std::uint8_t> out(header_length, 0);
  out[0] = 0x03;
  bytes::WriteI32LE(&out[4], 3);
  bytes::WriteI16LE(&out[8], static_cast<std::int16_t>(header_length));
  bytes::WriteI16LE(&out[10], static_cast<std::int16_t>(row_bytes));
  out[29] = 0x13;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    std::uint8_t* d = &out[kHeaderBytes + i * kDescriptorBytes];
    const std::string name = kFields[i].name;
    std::copy(name.begin(), name.end(), d);
    d[11] = static_cast<std::uint8_t>(kFields[i].type);
    d[16] = kFields[i].width_bytes;
    d[17] = kFields[i].decimals;
  }
  out[header_length - 1] = 0x0D;
  const char* rows[3][kFieldCount] = {{"1", "A1", "12.5", "3.25", "alice"},
                                      {"2", "gone", "0", "0", "bob"},
                                      {"3", "\x8c\x9f\x8d\xb8", "-7.125", "1e3", "carol"}};
  for (int r = 0; r < 3; ++r) {
    out.push_back(r == 1 ? '*' : ' ');
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      std::string value = rows[r][f];
      if (kFields[f].type != 'C') value.insert(0, kFields[f].width_bytes - value.size(), ' ');
      value.resize(kFields[f].width_bytes, ' ');
      out.insert(out.end(), value.begin(), value.end());
    }
  }
  out.push_back(0x1A);
  return out;
}

// What reading back a value the writer fitted to width bytes gives.
std::string Fitted(const std::string& value, std::uint8_t width_bytes) {
  std::string encoded;
  platform::EncodeCp932Fitted(value, width_bytes, encoded);
  return platform::DecodeCp932({reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::uint8_t> table = SmallTable();
  test::fuzz::MemoryFileSystem& files = test::fuzz::InstalledMemoryFileSystem();
  files.Reset();
  files.Put(kPath, table);

  const bool not_id = (data[0] & 1) != 0;
  const std::int32_t edit_row = (data[0] >> 1) & 3;
  const std::string attr(reinterpret_cast<const char*>(data + 1), size - 1);

  clsDbfFile dbf;
  if (!dbf.Init(kPath) || !dbf.FileRead()) test::fuzz::PropertyFailed("the seed table does not load");
  const std::int32_t rows_before = dbf.RowCount();
  const bool added = dbf.Add(attr, not_id);
  if (dbf.RowCount() != rows_before + (added ? 1 : 0)) test::fuzz::PropertyFailed("Add and the row count");
  if (dbf.Header()->RecordCount != dbf.RowCount()) test::fuzz::PropertyFailed("RecordCount after Add");
  const std::optional<std::string> kept_number = dbf.Value(edit_row, "ID");
  const bool edited = dbf.Edit(attr, edit_row, not_id);
  if (dbf.RowCount() != rows_before + (added ? 1 : 0))
    test::fuzz::PropertyFailed("Edit changed the row count");
  if (edited && !not_id && dbf.Value(edit_row, "ID") != kept_number)
    test::fuzz::PropertyFailed("Edit renumbered");

  for (std::int32_t row = 1; row <= dbf.RowCount(); ++row) {
    for (const FieldSpec& f : kFields) {
      const std::optional<std::string> v = dbf.Value(row, f.name);
      // Numbers are stored right-aligned in exactly their width.
      if (v && f.type != 'C' && v->size() != f.width_bytes) test::fuzz::PropertyFailed("numeric width");
    }
  }

  if (!dbf.FileWrite()) test::fuzz::PropertyFailed("FileWrite");
  clsDbfFile back;
  if (!back.Init(kPath) || !back.FileRead()) test::fuzz::PropertyFailed("written table unreadable");
  if (back.RowCount() != dbf.RowCount()) test::fuzz::PropertyFailed("row count after the round trip");
  for (std::int32_t row = 1; row <= dbf.RowCount(); ++row) {
    for (const FieldSpec& f : kFields) {
      const std::string expected = Fitted(dbf.Value(row, f.name).value_or(""), f.width_bytes);
      if (back.Value(row, f.name) != expected) test::fuzz::PropertyFailed("value after the round trip");
    }
  }
  return 0;
}
