#include "table/clsDbfFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "common/Bytes.h"
#include "common/NumberText.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "table/AttributeString.h"
#include "table/TableError.h"
#include "table/TextRules.h"

namespace {

// File header, 32 bytes.
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kInfoAt = 0;
constexpr std::size_t kYearAt = 1;
constexpr std::size_t kMonthAt = 2;
constexpr std::size_t kDayAt = 3;
constexpr std::size_t kRecordCountAt = 4;
constexpr std::size_t kHeaderLengthAt = 8;
constexpr std::size_t kRecordLengthAt = 10;
constexpr std::size_t kTranFlgAt = 14;
constexpr std::size_t kAngoFlgAt = 15;
constexpr std::size_t kHeaderMdxFlgAt = 28;
constexpr std::size_t kLangDriverIdAt = 29;

// Field descriptor, 32 bytes.
constexpr std::size_t kDescriptorBytes = 32;
constexpr std::size_t kNameBytes = 11;
constexpr std::size_t kFieldTypeAt = 11;
constexpr std::size_t kFieldLengthAt = 16;
constexpr std::size_t kSyosuLengthAt = 17;
constexpr std::size_t kWorkIdAt = 20;
constexpr std::size_t kFieldMdxFlgAt = 31;

// The header length of a table without descriptors: header plus terminator, bytes.
constexpr int kBareHeaderBytes = 33;
constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::uint8_t kDeletedFlag = '*';
constexpr std::uint8_t kLiveFlag = ' ';

// Round to nearest, halves to the even neighbour (1.5 gives 2, 2.5 gives 2).
double RoundHalfEven(double value) {
  const double floor_value = std::floor(value);
  const double fraction = value - floor_value;
  if (fraction > 0.5) return floor_value + 1;
  if (fraction < 0.5) return floor_value;
  return std::fmod(floor_value, 2.0) == 0.0 ? floor_value : floor_value + 1;
}

// The year byte of the header: the year minus 1900 while that fits a byte (for 2000-2099
// the same as the two-digit year plus 100), otherwise the two-digit year plus 100.
std::uint8_t YearByte(int year) {
  constexpr int kBaseYear = 1900;
  constexpr int kCenturyOffset = 100;
  if (year >= kBaseYear && year - kBaseYear <= std::numeric_limits<std::uint8_t>::max()) {
    return static_cast<std::uint8_t>(year - kBaseYear);
  }
  return static_cast<std::uint8_t>((year % 100 + 100) % 100 + kCenturyOffset);
}

}  // namespace

clsDbfFile::~clsDbfFile() { Clear(); }

void clsDbfFile::Clear() {
  header_.reset();
  fields_.clear();
  fields_.shrink_to_fit();
  name_areas_.clear();
  name_areas_.shrink_to_fit();
  rows_.Reset({});
}

bool clsDbfFile::Init(const std::string& sPath) {
  try {
    Clear();
    if (sPath.empty() || !platform::Files().FileExists(sPath)) return false;
    table_path_ = sPath;
    return true;
  } catch (...) {
    return false;
  }
}

bool clsDbfFile::FileRead() {
  try {
    Clear();
    if (table_path_.empty() || !platform::Files().FileExists(table_path_)) return false;
    std::optional<platform::FileBuffer> file = platform::Files().ReadFile(table_path_);
    if (!file) throw TableError("cannot read the table");
    Parse(std::move(*file));
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}

void clsDbfFile::Parse(platform::FileBuffer file) {
  const std::size_t size = file.size();
  if (size < kHeaderBytes) throw TableError("shorter than a table header");
  const std::uint8_t* data = file.Bytes().data();

  clsDbfHeader header;
  header.Info = data[kInfoAt];
  header.UpDateY = data[kYearAt];
  header.UpDateM = data[kMonthAt];
  header.UpDateD = data[kDayAt];
  header.RecordCount = bytes::ReadI32LE(data + kRecordCountAt);
  header.HeaderLength = bytes::ReadI16LE(data + kHeaderLengthAt);
  header.RecordLength = bytes::ReadI16LE(data + kRecordLengthAt);
  header.TranFlg = data[kTranFlgAt];
  header.AngoFlg = data[kAngoFlgAt];
  header.MdxFlg = data[kHeaderMdxFlgAt];
  header.LangDriverID = data[kLangDriverIdAt];

  // HeaderLength only counts the descriptors; the rows start after the terminator that
  // follows the last one, wherever HeaderLength says.
  const double descriptor_count = RoundHalfEven((header.HeaderLength - kBareHeaderBytes) / 32.0);
  if (descriptor_count < 0) throw TableError("header length too small for a table");
  const std::size_t field_count = static_cast<std::size_t>(descriptor_count);
  const std::size_t data_start = kHeaderBytes + field_count * kDescriptorBytes + 1;
  if (data_start > size) throw TableError("descriptors run past the end of the file");

  std::vector<clsDbfField> fields;
  fields.reserve(field_count);
  std::vector<std::array<std::uint8_t, kNameBytes>> name_areas(field_count);
  std::vector<std::uint8_t> widths;
  widths.reserve(field_count);
  std::size_t row_bytes = 1;  // flag byte
  for (std::size_t i = 0; i < field_count; ++i) {
    const std::uint8_t* descriptor = data + kHeaderBytes + i * kDescriptorBytes;
    std::size_t name_bytes = kNameBytes;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(descriptor, 0, kNameBytes));
    if (zero != nullptr && zero != descriptor) name_bytes = static_cast<std::size_t>(zero - descriptor);
    clsDbfField field;
    std::memcpy(name_areas[i].data(), descriptor, name_bytes);  // what follows the name stays zero
    field.FieldName = platform::DecodeCp932({descriptor, name_bytes});
    field.FieldType = descriptor[kFieldTypeAt];
    field.FieldLength = descriptor[kFieldLengthAt];
    field.SyosuLength = descriptor[kSyosuLengthAt];
    field.WorkID = descriptor[kWorkIdAt];
    field.MdxFlg = descriptor[kFieldMdxFlgAt];
    if (field.FieldLength == 0) throw TableError("field of width 0");
    for (const clsDbfField& earlier : fields) {
      if (tabletext::EqualIgnoringCase(earlier.FieldName, field.FieldName)) throw TableError("duplicate field name");
    }
    row_bytes += field.FieldLength;
    widths.push_back(field.FieldLength);
    fields.push_back(std::move(field));
  }

  // A RecordCount promising more rows than the file holds gets the complete rows present.
  const std::size_t rows_present = (size - data_start) / row_bytes;
  const std::size_t row_count =
      header.RecordCount <= 0 ? 0 : std::min(static_cast<std::size_t>(header.RecordCount), rows_present);

  // Rows of ASCII stay in the file's bytes; only the others are decoded.
  rows_.Reset(widths);
  rows_.AttachFile(std::move(file));
  rows_.ReserveRows(row_count);
  std::string& arena = rows_.Arena();
  std::vector<RowStore::Slot> row(field_count);
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::size_t record_at = data_start + r * row_bytes;
    const std::uint8_t* record = data + record_at;
    if (record[0] == kDeletedFlag) {
      rows_.AppendEmptyRow();
    } else if (platform::AsciiPrefixLength(record + 1, row_bytes - 1) == row_bytes - 1) {
      rows_.AppendFileRow(record_at + 1);
    } else {
      std::size_t value_at = record_at + 1;
      for (std::size_t f = 0; f < field_count; ++f) {
        const std::size_t width = widths[f];
        if (platform::AsciiPrefixLength(data + value_at, width) == width) {
          row[f] = rows_.FileSlot(value_at, width);
        } else {
          const std::size_t start = arena.size();
          platform::DecodeCp932({data + value_at, width}, arena);
          row[f] = rows_.FinishStore(start);
        }
        value_at += width;
      }
      rows_.AppendRow(row, record_at + 1);
    }
  }

  header.RecordCount = static_cast<std::int32_t>(row_count);
  header_ = header;
  fields_ = std::move(fields);
  name_areas_ = std::move(name_areas);
}

int32_t clsDbfFile::RowCount() const { return header_ ? static_cast<int32_t>(rows_.RowCount()) : 0; }

int clsDbfFile::FindField(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (tabletext::EqualIgnoringCase(fields_[i].FieldName, name)) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::string> clsDbfFile::Value(int32_t row, std::string_view field_name) const {
  const int field = FindField(field_name);
  if (!header_ || field < 0 || row < 1 || row > RowCount()) return std::nullopt;
  const std::optional<std::string_view> value =
      rows_.Value(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(field));
  if (!value) return std::nullopt;
  return std::string(*value);
}

std::string clsDbfFile::NumericValue(std::string_view value, const clsDbfField& field) {
  const double number = numtext::ReadNumber(value);
  // A number beyond double precision has no fixed-decimal text: the operation fails.
  if (!std::isfinite(number)) throw TableError("number out of range");
  return tabletext::RightAlign(numtext::FormatFixed(number, field.SyosuLength), field.FieldLength);
}

bool clsDbfFile::Add(const std::string& strAttr, bool blnNotIDFlg) {
  try {
    if (!header_) return false;
    if (rows_.RowCount() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
    std::vector<std::optional<std::string>> values(fields_.size());
    if (!blnNotIDFlg) {
      if (fields_.empty()) return false;
      std::string_view last;
      if (rows_.RowCount() > 0) {
        const std::optional<std::string_view> last_value = rows_.Value(rows_.RowCount() - 1, 0);
        if (!last_value) return false;
        last = *last_value;
      }
      const double next = numtext::ReadNumber(last) + 1;
      if (!std::isfinite(next)) return false;
      values[0] = tabletext::RightAlign(numtext::FormatGeneral(next), fields_[0].FieldLength);
    }
    for (const AttributeItem& item : SplitAttributeString(strAttr)) {
      const int field = FindField(item.key);  // the key exactly as written
      if (field < 0 || values[static_cast<std::size_t>(field)]) continue;  // the first item counts
      const clsDbfField& target = fields_[static_cast<std::size_t>(field)];
      values[static_cast<std::size_t>(field)] =
          target.IsNumeric() ? NumericValue(item.value, target) : std::string(item.value);
    }
    std::vector<RowStore::Slot> row(fields_.size());
    for (std::size_t f = 0; f < values.size(); ++f) {
      if (values[f]) row[f] = rows_.Store(*values[f]);
    }
    rows_.AppendRow(row);
    header_->RecordCount = static_cast<int32_t>(rows_.RowCount());
    return true;
  } catch (...) {
    return false;
  }
}

bool clsDbfFile::Edit(const std::string& strAttr, int32_t vlngEditIndex, bool vblnNotIDFlg) {
  try {
    if (strAttr.empty() || !header_ || fields_.empty()) return false;
    if (vlngEditIndex < 1 || vlngEditIndex > RowCount()) return false;
    const std::size_t row_index = static_cast<std::size_t>(vlngEditIndex - 1);
    // The row keeps its number as it stands, not read as a number.
    const std::optional<std::string_view> number = rows_.Value(row_index, 0);
    if (!number) return false;
    std::vector<std::optional<std::string>> values(fields_.size());
    if (!vblnNotIDFlg) values[0] = tabletext::RightAlign(*number, fields_[0].FieldLength);

    for (const AttributeItem& item : SplitAttributeString(strAttr)) {
      const int field = FindField(tabletext::TrimBlanks(item.key));
      if (field < 0) continue;
      std::optional<std::string>& value = values[static_cast<std::size_t>(field)];
      if (value) return false;  // a field named twice, or the kept number named again
      const clsDbfField& target = fields_[static_cast<std::size_t>(field)];
      value = target.IsNumeric() ? NumericValue(item.value, target) : std::string(item.value);
    }
    std::vector<RowStore::Slot> row(fields_.size());
    for (std::size_t f = 0; f < values.size(); ++f) {
      if (values[f]) row[f] = rows_.Store(*values[f]);
    }
    rows_.ReplaceRow(row_index, row);
    return true;
  } catch (...) {
    return false;
  }
}

bool clsDbfFile::Delete(int32_t Index) {
  try {
    if (!header_ || Index < 1 || Index > RowCount()) return false;
    rows_.EraseRow(static_cast<std::size_t>(Index - 1));
    header_->RecordCount = static_cast<int32_t>(rows_.RowCount());
    return true;
  } catch (...) {
    return false;
  }
}

int32_t clsDbfFile::CurrentRec(const std::string& sKey, const std::string& sVal) const {
  try {
    if (sKey.empty() || sVal.empty() || !header_) return 0;
    const int field = FindField(sKey);
    const std::string_view wanted = tabletext::TrimBlanks(sVal);
    const std::size_t row_count = rows_.RowCount();
    for (std::size_t r = 0; r < row_count; ++r) {
      if (field < 0) return 0;
      const std::optional<std::string_view> value = rows_.Value(r, static_cast<std::size_t>(field));
      if (!value) return 0;
      if (tabletext::TrimBlanks(*value) == wanted) return static_cast<int32_t>(r + 1);
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

void clsDbfFile::StringToByte(std::string_view text, std::uint8_t (&name_area)[11]) {
  std::memset(name_area, 0, sizeof name_area);
  const std::string encoded = platform::EncodeCp932(text);
  std::memcpy(name_area, encoded.data(), std::min(encoded.size(), sizeof name_area));
}

std::string clsDbfFile::FuncFormatString(std::string_view text, std::uint8_t width) {
  std::string fitted;
  platform::EncodeCp932Fitted(text, width, fitted);
  return platform::DecodeCp932({reinterpret_cast<const std::uint8_t*>(fitted.data()), fitted.size()});
}

clsDbfFile::FileImage clsDbfFile::BuildFile() const {
  const std::size_t field_count = fields_.size();
  std::size_t row_bytes = 1;
  for (const clsDbfField& field : fields_) row_bytes += field.FieldLength;
  const std::size_t row_count = rows_.RowCount();
  const std::size_t rows_start = kHeaderBytes + field_count * kDescriptorBytes + 1;
  // Every byte is set below; only the header and descriptors start from zero.
  FileImage file;
  file.size_bytes = rows_start + row_count * row_bytes + 1;
  file.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(file.size_bytes);
  std::uint8_t* out = file.bytes.get();
  std::memset(out, 0, rows_start);

  const platform::Date today = platform::Today();
  out[kInfoAt] = header_->Info;
  out[kYearAt] = YearByte(today.year);
  out[kMonthAt] = static_cast<std::uint8_t>(today.month);
  out[kDayAt] = static_cast<std::uint8_t>(today.day);
  bytes::WriteI32LE(out + kRecordCountAt, static_cast<std::int32_t>(row_count));
  bytes::WriteI16LE(out + kHeaderLengthAt, header_->HeaderLength);  // as read, not recomputed
  bytes::WriteI16LE(out + kRecordLengthAt, header_->RecordLength);
  out[kTranFlgAt] = header_->TranFlg;
  out[kAngoFlgAt] = header_->AngoFlg;
  out[kHeaderMdxFlgAt] = header_->MdxFlg;
  out[kLangDriverIdAt] = header_->LangDriverID;

  for (std::size_t i = 0; i < field_count; ++i) {
    const clsDbfField& field = fields_[i];
    std::uint8_t* descriptor = out + kHeaderBytes + i * kDescriptorBytes;
    if (i < name_areas_.size()) {
      std::memcpy(descriptor, name_areas_[i].data(), kNameBytes);
    } else {
      std::uint8_t name_area[kNameBytes];
      StringToByte(field.FieldName, name_area);
      std::memcpy(descriptor, name_area, kNameBytes);
    }
    descriptor[kFieldTypeAt] = field.FieldType;
    descriptor[kFieldLengthAt] = field.FieldLength;
    descriptor[kSyosuLengthAt] = field.SyosuLength;
    descriptor[kWorkIdAt] = field.WorkID;
    descriptor[kFieldMdxFlgAt] = field.MdxFlg;
  }
  out[rows_start - 1] = kTerminator;

  std::string encoded;
  std::uint8_t* at = out + rows_start;
  for (std::size_t r = 0; r < row_count; ++r) {
    *at++ = kLiveFlag;  // every row is written live, deleted ones as blanks
    if (const std::optional<std::string_view> row_bytes_read = rows_.FileRowBytes(r)) {
      // A row unchanged since it was read: its bytes are the result.
      std::memcpy(at, row_bytes_read->data(), row_bytes_read->size());
      at += row_bytes_read->size();
      continue;
    }
    for (std::size_t f = 0; f < field_count; ++f) {
      const std::size_t width = fields_[f].FieldLength;
      const std::string_view value = rows_.Value(r, f).value_or(std::string_view());
      const auto* value_bytes = reinterpret_cast<const std::uint8_t*>(value.data());
      if (platform::AsciiPrefixLength(value_bytes, value.size()) == value.size()) {
        // ASCII is its own code page 932 form: copy, cut and pad directly.
        const std::size_t copied = std::min(value.size(), width);
        if (copied > 0) std::memcpy(at, value_bytes, copied);
        std::memset(at + copied, ' ', width - copied);
      } else {
        encoded.clear();
        platform::EncodeCp932Fitted(FuncFormatString(value, fields_[f].FieldLength), width, encoded);
        std::memcpy(at, encoded.data(), width);
      }
      at += width;
    }
  }
  *at = kEndOfFile;
  return file;
}

bool clsDbfFile::FileWrite() {
  try {
    if (table_path_.empty()) return false;
    // Check and build everything before the old file is touched: a failure here must not
    // cost the table that is on disk.
    if (!header_) return false;
    const FileImage file = BuildFile();
    platform::FileSystem& files = platform::Files();
    if (files.FileExists(table_path_) && !files.RemoveFile(table_path_)) return false;
    return files.WriteFile(table_path_, {file.bytes.get(), file.size_bytes});
  } catch (...) {
    return false;
  }
}
