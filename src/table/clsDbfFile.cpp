#include "table/clsDbfFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "common/Bytes.h"
#include "common/NumberText.h"
#include "common/OrderedBlocks.h"
#include "common/RoundHalfEven.h"
#include "platform/BufferedSink.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "table/AttributeString.h"
#include "table/TableEncoding.h"
#include "table/TableError.h"
#include "table/TextRules.h"

namespace {

// True for a number as an automatic number is written: blanks around an optional sign and
// digits with at most one "." (at least one digit).
bool IsNumberText(std::string_view text) {
  text = table::TrimBlanks(text);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0;
}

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

// "N 12.3" for a field of type N, width 12 and 3 decimals; "C 20" without decimals.
std::string FieldShape(const clsDbfField& field) {
  std::string shape(1, static_cast<char>(field.FieldType));
  shape += ' ' + std::to_string(field.FieldLength);
  if (field.SyosuLength != 0) shape += '.' + std::to_string(field.SyosuLength);
  return shape;
}

// True when cutting number text to width_chars characters drops decimals only: the point
// lies within the width (or right after it) and only digits follow it.  Otherwise the cut
// would drop integer digits (or an exponent) and store a different number.
bool CutDropsDecimalsOnly(std::string_view text, std::size_t width_chars) {
  if (text.size() <= width_chars) return true;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point > width_chars) return false;
  return text.find_first_not_of("0123456789", point + 1) == std::string_view::npos;
}

// The .cpg beside a table: its path with ".cpg" for ".dbf" (either letter case); empty when
// the path does not end in ".dbf".
std::string CpgBeside(const std::string& dbf_path) {
  constexpr std::string_view kDbf = ".dbf";
  if (dbf_path.size() < kDbf.size()) return {};
  const std::string_view ending = std::string_view(dbf_path).substr(dbf_path.size() - kDbf.size());
  if (!table::EqualIgnoringCase(ending, kDbf)) return {};
  const bool upper = ending == ".DBF";
  return dbf_path.substr(0, dbf_path.size() - kDbf.size()) + (upper ? ".CPG" : ".cpg");
}

std::string HexByte(std::uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

}  // namespace

bool clsDbfFile::Fail(std::string_view reason) const {
  const std::string path = ReportPath();
  last_error_ =
      path.empty() ? platform::Status::Failure(std::string(reason)) : platform::Status::InFile(path, reason);
  return false;
}

bool clsDbfFile::Fail(std::string_view reason, std::int64_t row) const {
  Fail(reason);
  last_error_.AtRecord(row);
  return false;
}

bool clsDbfFile::FailFromException() const {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory");
  } catch (const table::TableError& error) {
    Fail(error.what());
    if (error.byte()) last_error_.AtByte(*error.byte());
    return false;
  } catch (const std::exception& error) {
    return Fail(error.what());
  } catch (...) {
    return Fail("unexpected failure");
  }
}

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
  Begin();
  try {
    Clear();
    if (sPath.empty()) return Fail("no table path given");
    if (!platform::Files().FileExists(sPath)) {
      last_error_ = platform::Status::InFile(sPath, "No such file or directory");
      return false;
    }
    table_path_ = sPath;
    return true;
  } catch (...) {
    return FailFromException();
  }
}

bool clsDbfFile::FileRead() {
  Begin();
  try {
    Clear();
    warnings_.clear();
    if (table_path_.empty()) return Fail("no table bound");
    if (!platform::Files().FileExists(table_path_)) return Fail("No such file or directory");
    std::optional<platform::FileBuffer> file = platform::Files().ReadFile(table_path_);
    if (!file) return Fail("cannot be read");
    Parse(std::move(*file));
    return true;
  } catch (...) {
    Clear();
    return FailFromException();
  }
}

bool clsDbfFile::ReadBytes(const std::string& path, platform::FileBuffer table,
                           std::optional<std::span<const std::uint8_t>> cpg) {
  Begin();
  try {
    Clear();
    warnings_.clear();
    if (path.empty()) return Fail("no table path given");
    table_path_ = path;
    cpg_given_ = true;
    given_cpg_ = cpg;
    Parse(std::move(table));
    cpg_given_ = false;
    return true;
  } catch (...) {
    cpg_given_ = false;
    Clear();
    return FailFromException();
  }
}

void clsDbfFile::ChooseCodePage(std::uint8_t language_driver) {
  code_page_ = platform::CodePage();
  encoding_source_ = "default";
  const std::string cpg_path = cpg_path_.empty() ? CpgBeside(table_path_) : cpg_path_;
  // A code page name is one short line; more is not a .cpg.
  constexpr std::size_t kMaxCpgBytes = 256;
  // Takes the code page of that name when the converter knows it.
  const auto take = [this](const std::optional<std::string>& name, const char* source) {
    std::optional<platform::CodePage> code_page;
    if (name) code_page = platform::CodePage::Open(*name);
    if (!code_page) return false;
    code_page_ = std::move(*code_page);
    encoding_source_ = source;
    return true;
  };
  platform::FileSystem& files = platform::Files();
  std::optional<platform::FileBuffer> read;
  std::optional<std::span<const std::uint8_t>> cpg_bytes;
  bool unreadable = false;
  if (cpg_given_) {
    cpg_bytes = given_cpg_;
  } else if (!cpg_path.empty() && files.FileExists(cpg_path)) {
    read = files.ReadFile(cpg_path);
    if (read) cpg_bytes = read->Bytes();
    unreadable = !read;
  }
  if (unreadable) {
    warnings_.push_back(cpg_path + ": cannot be read; code page taken from the table");
  } else if (cpg_bytes) {
    const std::string_view text(reinterpret_cast<const char*>(cpg_bytes->data()),
                                std::min(cpg_bytes->size(), kMaxCpgBytes));
    if (take(table::CodePageFromCpg(text), ".cpg")) return;
    warnings_.push_back(cpg_path + ": code page \"" + table::ShowableCpgName(text) +
                        "\" is not known; code page taken from the table");
  }
  if (language_driver == 0) return;  // not set: the default
  if (take(table::CodePageFromLanguageDriver(language_driver), "language driver")) return;
  warnings_.push_back(ReportPath() + ": language driver " + HexByte(language_driver) +
                      " is not known; read as " + code_page_.Name());
}

namespace {

// The 32-byte header as the file holds it.
clsDbfHeader ReadTableHeader(const std::uint8_t* data) {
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
  return header;
}

// The number of field descriptors the header announces, checked against the file's size.
// HeaderLength only counts the descriptors; the rows start after the terminator that
// follows the last one, wherever HeaderLength says.
std::size_t DescriptorCount(const clsDbfHeader& header, std::size_t size) {
  const std::int64_t descriptor_count =
      rounding::DivideHalfEven(header.HeaderLength - kBareHeaderBytes, std::int64_t{kDescriptorBytes});
  if (descriptor_count < 0) {
    throw table::TableError("header length " + std::to_string(header.HeaderLength) +
                                " bytes is shorter than the 33 bytes of a table without fields",
                            kHeaderLengthAt);
  }
  const std::size_t field_count = static_cast<std::size_t>(descriptor_count);
  const std::size_t data_start = kHeaderBytes + field_count * kDescriptorBytes + 1;
  if (data_start > size) {
    throw table::TableError("header length " + std::to_string(header.HeaderLength) + " bytes announces " +
                                std::to_string(field_count) + " field descriptors; the file ends at byte " +
                                std::to_string(size),
                            kHeaderLengthAt);
  }
  return field_count;
}

}  // namespace

void clsDbfFile::Parse(platform::FileBuffer file) {
  const std::size_t size = file.size();
  if (size < kHeaderBytes) {
    throw table::TableError("file of " + std::to_string(size) +
                            " bytes is shorter than the 32-byte table header");
  }
  const std::uint8_t* data = file.Bytes().data();
  clsDbfHeader header = ReadTableHeader(data);
  const std::size_t field_count = DescriptorCount(header, size);
  const std::size_t data_start = kHeaderBytes + field_count * kDescriptorBytes + 1;
  ChooseCodePage(header.LangDriverID);

  std::vector<clsDbfField> fields;
  std::vector<std::array<std::uint8_t, kNameBytes>> name_areas(field_count);
  ReadDescriptors(data, header, field_count, fields, name_areas);
  std::vector<std::uint8_t> widths;
  widths.reserve(field_count);
  std::size_t row_bytes = 1;  // flag byte
  for (const clsDbfField& field : fields) {
    row_bytes += field.FieldLength;
    widths.push_back(field.FieldLength);
  }

  // A RecordCount promising more rows than the file holds gets the complete rows present.
  const std::size_t rows_present = (size - data_start) / row_bytes;
  const std::size_t row_count =
      header.RecordCount <= 0 ? 0 : std::min(static_cast<std::size_t>(header.RecordCount), rows_present);
  rows_.Reset(widths);
  rows_.AttachFile(std::move(file));
  ReadRows(data, data_start, row_bytes, row_count, widths);

  header.RecordCount = static_cast<std::int32_t>(row_count);
  header_ = header;
  fields_ = std::move(fields);
  name_areas_ = std::move(name_areas);
}

void clsDbfFile::ReadDescriptors(const std::uint8_t* data, const clsDbfHeader& header,
                                 std::size_t field_count, std::vector<clsDbfField>& fields,
                                 std::vector<std::array<std::uint8_t, kNameBytes>>& name_areas) const {
  fields.reserve(field_count);
  for (std::size_t i = 0; i < field_count; ++i) {
    const std::size_t descriptor_at = kHeaderBytes + i * kDescriptorBytes;
    const std::uint8_t* descriptor = data + descriptor_at;
    // No name starts with the terminator: a header length that announces more descriptors
    // than there are would read the rows as descriptors and every row from the wrong place.
    if (descriptor[0] == kTerminator) {
      throw table::TableError("header length " + std::to_string(header.HeaderLength) + " bytes announces " +
                                  std::to_string(field_count) +
                                  " field descriptors; the terminator follows " + std::to_string(i),
                              kHeaderLengthAt);
    }
    std::size_t name_bytes = kNameBytes;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(descriptor, 0, kNameBytes));
    if (zero != nullptr && zero != descriptor) name_bytes = static_cast<std::size_t>(zero - descriptor);
    clsDbfField field;
    std::memcpy(name_areas[i].data(), descriptor, name_bytes);  // what follows the name stays zero
    code_page_.Decode({descriptor, name_bytes}, field.FieldName);
    field.FieldType = descriptor[kFieldTypeAt];
    field.FieldLength = descriptor[kFieldLengthAt];
    field.SyosuLength = descriptor[kSyosuLengthAt];
    field.WorkID = descriptor[kWorkIdAt];
    field.MdxFlg = descriptor[kFieldMdxFlgAt];
    const std::string field_place = "field " + std::to_string(i + 1) + " (" + field.FieldName + ")";
    if (field.FieldLength == 0)
      throw table::TableError(field_place + ": width 0", descriptor_at + kFieldLengthAt);
    for (std::size_t e = 0; e < fields.size(); ++e) {
      if (table::EqualIgnoringCase(fields[e].FieldName, field.FieldName)) {
        throw table::TableError(field_place + ": name repeats field " + std::to_string(e + 1), descriptor_at);
      }
    }
    fields.push_back(std::move(field));
  }
}

void clsDbfFile::ReadRows(const std::uint8_t* data, std::size_t data_start, std::size_t row_bytes,
                          std::size_t row_count, std::span<const std::uint8_t> widths) {
  // Rows of ASCII stay in the file's bytes; only the others are decoded.
  const std::size_t field_count = widths.size();
  rows_.ReserveRows(row_count);
  std::string& arena = rows_.Arena();
  std::vector<table::RowStore::Slot> row(field_count);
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
          code_page_.Decode({data + value_at, width}, arena);
          row[f] = rows_.FinishStore(start);
        }
        value_at += width;
      }
      rows_.AppendRow(row, record_at + 1);
    }
  }
}

int32_t clsDbfFile::RowCount() const { return header_ ? static_cast<int32_t>(rows_.RowCount()) : 0; }

int clsDbfFile::FindField(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (table::EqualIgnoringCase(fields_[i].FieldName, name)) return static_cast<int>(i);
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

std::string clsDbfFile::NumericValue(std::string_view value, const clsDbfField& field,
                                     std::size_t row) const {
  const auto place = [&] {
    return "row " + std::to_string(row) + ": field " + field.FieldName + " (" + FieldShape(field) + ")";
  };
  const double number = numtext::ReadNumber(value);
  // A number beyond double precision has no fixed-decimal text: the operation fails.
  if (!std::isfinite(number))
    throw table::TableError(place() + ": value " + std::string(value) + " is out of range");
  const std::string text = numtext::FormatFixed(number, field.SyosuLength);
  if (!CutDropsDecimalsOnly(text, field.FieldLength)) {
    throw table::TableError(place() + ": value " + std::string(table::TrimBlanks(value)) + " does not fit");
  }
  return table::RightAlign(text, field.FieldLength);
}

std::string clsDbfFile::NumericValue(double number, const clsDbfField& field, std::size_t row) const {
  // FormatFixed rounds the number's own 15-digit decimal, which is what reading its
  // 15-digit text back and writing that would round: the text is never made.
  if (!std::isfinite(number)) return NumericValue(numtext::FormatGeneral(number), field, row);
  const std::string text = numtext::FormatFixed(number, field.SyosuLength);
  if (!CutDropsDecimalsOnly(text, field.FieldLength)) {
    return NumericValue(numtext::FormatGeneral(number), field, row);  // fails with the text in its reason
  }
  return table::RightAlign(text, field.FieldLength);
}

std::string_view clsDbfFile::LastNumber(std::size_t row) const {
  const std::size_t row_count = rows_.RowCount();
  if (row_count == 0) return {};
  const std::optional<std::string_view> last_value = rows_.Value(row_count - 1, 0);
  if (!last_value) {
    const clsDbfField& field = fields_.front();
    throw table::TableError("row " + std::to_string(row) + ": field " + field.FieldName + " (" +
                            FieldShape(field) + "): the last row has no number to count on from");
  }
  if (IsNumberText(*last_value)) return *last_value;
  // Counting on from 0 would give numbers the table already holds.
  std::string_view highest;
  double highest_number = 0.0;
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::optional<std::string_view> value = rows_.Value(r, 0);
    if (!value || !IsNumberText(*value)) continue;
    const double number = numtext::ReadNumber(*value);
    if (highest.empty() || number > highest_number) {
      highest = *value;
      highest_number = number;
    }
  }
  return highest;
}

std::string clsDbfFile::NumberAfter(std::string_view last, std::size_t row) const {
  return NumberText(numtext::ReadNumber(last) + 1, row);
}

std::string clsDbfFile::NumberText(double next, std::size_t row) const {
  const clsDbfField& field = fields_.front();
  const auto place = [&] {
    return "row " + std::to_string(row) + ": field " + field.FieldName + " (" + FieldShape(field) + ")";
  };
  if (!std::isfinite(next)) throw table::TableError(place() + ": automatic number out of range");
  const std::string text = numtext::FormatGeneral(next);
  if (!CutDropsDecimalsOnly(text, field.FieldLength)) {
    throw table::TableError(place() + ": automatic number " + text + " does not fit");
  }
  return table::RightAlign(text, field.FieldLength);
}

std::string clsDbfFile::NextNumber(std::size_t row) const { return NumberAfter(LastNumber(row), row); }

std::optional<std::int64_t> clsDbfFile::NextAutomaticNumber(platform::Status* reason) const {
  const auto none = [&](std::string why) -> std::optional<std::int64_t> {
    if (reason != nullptr) *reason = platform::Status::Failure(std::move(why));
    return std::nullopt;
  };
  if (!header_) return none("no table loaded");
  if (fields_.empty()) return none("no field for the automatic number");
  try {
    const std::string text = NextNumber(rows_.RowCount() + 1);
    const double next = numtext::ReadNumber(text);
    // A number past what 64 bits count (a wide first field may hold one) is no count.
    constexpr double kBeyondInt64 = 9223372036854775808.0;  // 2^63
    if (!(next > -kBeyondInt64 && next < kBeyondInt64)) {
      return none("automatic number " + std::string(table::TrimBlanks(text)) + " is past what 64 bits count");
    }
    return static_cast<std::int64_t>(next);
  } catch (const std::exception& e) {
    return none(e.what());
  }
}

bool clsDbfFile::Edit(const std::string& strAttr, int32_t vlngEditIndex, bool vblnNotIDFlg) {
  Begin();
  try {
    if (strAttr.empty()) return Fail("no attributes given");
    if (!header_) return Fail("no table loaded");
    if (fields_.empty()) return Fail("the table has no fields");
    if (vlngEditIndex < 1 || vlngEditIndex > RowCount()) {
      return Fail("row " + std::to_string(vlngEditIndex) + " is not one of the " +
                      std::to_string(RowCount()) + " rows",
                  vlngEditIndex);
    }
    const std::size_t row_index = static_cast<std::size_t>(vlngEditIndex - 1);
    const std::string place = "row " + std::to_string(vlngEditIndex);
    // The row keeps its number as it stands, not read as a number.
    const std::optional<std::string_view> number = rows_.Value(row_index, 0);
    if (!number)
      return Fail(place + ": no value in field " + fields_[0].FieldName + " (a row deleted in the file)",
                  vlngEditIndex);
    std::vector<std::optional<std::string>> values(fields_.size());
    if (!vblnNotIDFlg) values[0] = table::RightAlign(*number, fields_[0].FieldLength);

    for (const table::AttributeItem& item : table::SplitAttributeString(strAttr)) {
      const int field = FindField(table::TrimBlanks(item.key));
      if (field < 0) continue;
      std::optional<std::string>& value = values[static_cast<std::size_t>(field)];
      const clsDbfField& target = fields_[static_cast<std::size_t>(field)];
      if (value)
        return Fail(place + ": field " + target.FieldName + " is given twice",
                    vlngEditIndex);  // or the kept number
      value = target.IsNumeric() ? NumericValue(item.value, target, row_index + 1) : std::string(item.value);
    }
    std::vector<table::RowStore::Slot> row(fields_.size());
    for (std::size_t f = 0; f < values.size(); ++f) {
      if (values[f]) row[f] = rows_.Store(*values[f]);
    }
    rows_.ReplaceRow(row_index, row);
    return true;
  } catch (...) {
    return FailFromException();
  }
}

bool clsDbfFile::Delete(int32_t Index) {
  Begin();
  try {
    if (!header_) return Fail("no table loaded");
    if (Index < 1 || Index > RowCount()) {
      return Fail(
          "row " + std::to_string(Index) + " is not one of the " + std::to_string(RowCount()) + " rows",
          Index);
    }
    rows_.EraseRow(static_cast<std::size_t>(Index - 1));
    header_->RecordCount = static_cast<int32_t>(rows_.RowCount());
    return true;
  } catch (...) {
    return FailFromException();
  }
}

int32_t clsDbfFile::CurrentRec(const std::string& sKey, const std::string& sVal) const {
  Begin();
  try {
    if (sKey.empty() || sVal.empty() || !header_) return 0;
    const int field = FindField(sKey);
    const std::string_view wanted = table::TrimBlanks(sVal);
    const std::size_t row_count = rows_.RowCount();
    for (std::size_t r = 0; r < row_count; ++r) {
      if (field < 0) return 0;
      const std::optional<std::string_view> value = rows_.Value(r, static_cast<std::size_t>(field));
      if (!value) return 0;
      if (table::TrimBlanks(*value) == wanted) return static_cast<int32_t>(r + 1);
    }
    return 0;
  } catch (...) {
    FailFromException();
    return 0;
  }
}

std::string clsDbfFile::FuncFormatString(std::string_view text, std::uint8_t width) const {
  std::string fitted;
  code_page_.EncodeFitted(text, width, fitted);
  return fitted;
}

std::vector<std::uint8_t> clsDbfFile::BuildHeader(std::size_t row_count) const {
  const std::size_t field_count = fields_.size();
  const std::size_t rows_start = kHeaderBytes + field_count * kDescriptorBytes + 1;
  std::vector<std::uint8_t> head(rows_start, 0);
  std::uint8_t* out = head.data();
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
    std::memcpy(descriptor, name_areas_[i].data(), kNameBytes);
    descriptor[kFieldTypeAt] = field.FieldType;
    descriptor[kFieldLengthAt] = field.FieldLength;
    descriptor[kSyosuLengthAt] = field.SyosuLength;
    descriptor[kWorkIdAt] = field.WorkID;
    descriptor[kFieldMdxFlgAt] = field.MdxFlg;
  }
  out[rows_start - 1] = kTerminator;
  return head;
}

void clsDbfFile::EncodeField(std::string_view value, std::size_t f, std::uint8_t* at) const {
  const std::size_t width = fields_[f].FieldLength;
  const auto* value_bytes = reinterpret_cast<const std::uint8_t*>(value.data());
  if (platform::AsciiPrefixLength(value_bytes, value.size()) == value.size()) {
    // ASCII is its own form in every code page taken: copy, cut and pad directly.
    const std::size_t copied = std::min(value.size(), width);
    if (copied > 0) std::memcpy(at, value_bytes, copied);
    std::memset(at + copied, ' ', width - copied);
  } else {
    const std::string fitted = FuncFormatString(value, fields_[f].FieldLength);
    std::memcpy(at, fitted.data(), width);
  }
}

void clsDbfFile::EncodeRow(std::size_t r, std::uint8_t* at) const {
  *at++ = kLiveFlag;  // every row is written live, deleted ones as blanks
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    EncodeField(rows_.Value(r, f).value_or(std::string_view()), f, at);
    at += fields_[f].FieldLength;
  }
}

// A row from keyed values (an attribute string's items, or a fed row's), by the one set of
// rules for both: the automatic number, the field each key fills (the key exactly as written,
// the first of equal keys, never the automatic number's field), and each value's form in its
// field.  What a row is built into is the target's: Add stores the values (StoredRow), a fed
// write lays them in the file's form (LaidRow).
class clsDbfFile::RowBuilder {
 public:
  // For rows_to_come rows after those the table holds, each giving one value per key.
  RowBuilder(const clsDbfFile& table, std::span<const std::string_view> keys, bool not_id,
             std::size_t rows_to_come)
      : table_(table), not_id_(not_id) {
    const std::vector<clsDbfField>& fields = table.fields_;
    std::vector<bool> taken(fields.size(), false);
    if (!not_id_ && !fields.empty()) taken[0] = true;
    field_of_key_.reserve(keys.size());
    for (const std::string_view key : keys) {
      const int field = table.FindField(key);
      if (field < 0 || taken[static_cast<std::size_t>(field)]) {
        field_of_key_.push_back(-1);
        continue;
      }
      taken[static_cast<std::size_t>(field)] = true;
      field_of_key_.push_back(field);
    }
    if (!not_id_ && !fields.empty()) {
      last_number_ = std::string(table.LastNumber(table.rows_.RowCount() + 1));
      first_number_ = CountedFrom(last_number_, rows_to_come);
    }
  }

  // Whether rows may be built in any order (each row's number known without the one before).
  bool AnyOrder() const { return not_id_ || first_number_.has_value(); }

  // Row k (from 0) of those to come into target, field by field: target.Text(f, text) for a
  // value stored as that text, target.Number(f, number, row) for a number in a numeric field.
  // Throws the reason a value cannot be stored.  Rows are built in order unless AnyOrder(),
  // and then only this call's arguments change.
  template <class Target>
  [[gnu::always_inline]] inline void Build(std::size_t k, std::span<const table::FedValue> values,
                                           Target& target) {
    const std::vector<clsDbfField>& fields = table_.fields_;
    const std::size_t row = table_.rows_.RowCount() + k + 1;
    if (!not_id_) {
      if (fields.empty()) throw table::TableError("no field for the automatic number");
      if (first_number_) {
        target.Text(0, table_.NumberText(*first_number_ + static_cast<double>(k), row));
      } else {
        last_number_ = table_.NumberAfter(last_number_, row);
        target.Text(0, last_number_);
      }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int field = field_of_key_[i];
      if (field < 0) continue;
      const std::size_t f = static_cast<std::size_t>(field);
      const double* number = std::get_if<double>(&values[i]);
      if (number != nullptr && fields[f].IsNumeric()) {
        target.Number(f, *number, row);
      } else if (number != nullptr) {
        target.Text(f, numtext::FormatGeneral(*number));
      } else if (fields[f].IsNumeric()) {
        target.Text(f, table_.NumericValue(std::get<std::string_view>(values[i]), fields[f], row));
      } else {
        target.Text(f, std::get<std::string_view>(values[i]));
      }
    }
  }

 private:
  // The number of the first of count rows after the number text last, when the text of
  // every number of them reads back as itself plus one (whole numbers below 10^15: their
  // text at 15 significant digits is exact), so that row k's is that number plus k;
  // nothing otherwise, and each number is then counted on from the text before it.
  static std::optional<double> CountedFrom(std::string_view last, std::size_t count) {
    constexpr double kExactWholeNumbersBelow = 1e15;  // 15 significant digits
    const double before = numtext::ReadNumber(last);
    if (!std::isfinite(before) || before != std::floor(before)) return std::nullopt;
    const double after_last = before + static_cast<double>(count) + 1;
    if (!(std::fabs(before) < kExactWholeNumbersBelow) ||
        !(std::fabs(after_last) < kExactWholeNumbersBelow)) {
      return std::nullopt;
    }
    return before + 1;
  }

  const clsDbfFile& table_;
  bool not_id_;
  std::vector<int> field_of_key_;
  std::string last_number_;
  std::optional<double> first_number_;
};

// Add's target: each field's value as the table holds it (no value where none is given).
struct clsDbfFile::StoredRow {
  const clsDbfFile& table;
  std::vector<std::optional<std::string>> values;

  void Text(std::size_t f, std::string_view text) { values[f] = std::string(text); }
  void Number(std::size_t f, double number, std::size_t row) {
    values[f] = table.NumericValue(number, table.fields_[f], row);
  }
};

// A fed write's target: the row in its file form at `at` (flag byte and blanks laid first,
// as a field without a value is written).
struct clsDbfFile::LaidRow {
  const clsDbfFile& table;
  const std::vector<std::size_t>& field_at;  // each field's offset in a row, flag byte included
  std::uint8_t* at;
  std::string& fixed;  // reused text of a number

  void Text(std::size_t f, std::string_view text) const { table.EncodeField(text, f, at + field_at[f]); }
  // A number in a numeric field as NumericValue gives it (fixed decimals, right-aligned),
  // written in place: its text is ASCII, the same in every code page.
  void Number(std::size_t f, double number, std::size_t row) const {
    const clsDbfField& field = table.fields_[f];
    const std::size_t width = field.FieldLength;
    fixed = std::isfinite(number) ? numtext::FormatFixed(number, field.SyosuLength) : std::string();
    if (!std::isfinite(number) || !CutDropsDecimalsOnly(fixed, width)) {
      table.NumericValue(number, field, row);  // throws the reason
    }
    const std::size_t length = std::min(fixed.size(), width);
    std::copy_n(fixed.data(), length, at + field_at[f] + (width - length));
  }
};

// The rows of a feed in their file form, each built by the rules Add builds a row by.  Rows
// may be built on two threads at once (one lane each) when the feed allows it and no row's
// automatic number depends on the text of the row before.
class clsDbfFile::FedRows {
 public:
  static constexpr int kLanes = 2;

  FedRows(const clsDbfFile& table, const table::RowFeed& feed, bool not_id)
      : table_(table), feed_(feed), builder_(table, feed.RowKeys(), not_id, feed.FedRowCount()) {
    for (Lane& lane : lanes_) lane.values.resize(feed.RowKeys().size());
    std::size_t offset = 1;  // the flag byte
    for (const clsDbfField& field : table.fields_) {
      field_at_.push_back(offset);
      offset += field.FieldLength;
    }
    row_bytes_ = offset;
  }

  std::size_t Count() const { return feed_.FedRowCount(); }
  std::size_t RowBytes() const { return row_bytes_; }
  const std::string& Problem() const { return problem_; }
  // Whether rows may be built on two lanes at once, in any order.
  bool AnyOrder() const { return feed_.RowsFromAnyThread() && builder_.AnyOrder(); }

  // Row k of the feed, flag byte first, at `at`, as Add would have stored it; false when it
  // cannot be stored (a value that does not fit its field), the reason kept for the lane
  // (TakeProblemOf).  Rows on one lane are built one after another; in order unless
  // AnyOrder().
  bool Encode(std::size_t k, std::uint8_t* at, int lane_index = 0) {
    Lane& lane = lanes_[static_cast<std::size_t>(lane_index)];
    try {
      at[0] = kLiveFlag;
      std::memset(at + 1, ' ', row_bytes_ - 1);
      feed_.RowValues(k, lane.values);
      LaidRow row{table_, field_at_, at, lane.fixed};
      builder_.Build(k, lane.values, row);
      return true;
    } catch (const std::exception& e) {
      lane.problem = e.what();
      return false;
    }
  }

  // The problem of the lane whose row failed first in row order.
  void TakeProblemOf(int lane_index) { problem_ = lanes_[static_cast<std::size_t>(lane_index)].problem; }

 private:
  // What building one row needs for itself: one per thread building rows.
  struct Lane {
    std::vector<table::FedValue> values;
    std::string fixed;
    std::string problem;
  };

  const clsDbfFile& table_;
  const table::RowFeed& feed_;
  RowBuilder builder_;
  std::array<Lane, kLanes> lanes_;
  std::vector<std::size_t> field_at_;
  std::size_t row_bytes_ = 0;
  std::string problem_;
};

bool clsDbfFile::Add(const std::string& strAttr, bool blnNotIDFlg) {
  Begin();
  try {
    if (!header_) return Fail("no table loaded");
    if (rows_.RowCount() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      return Fail("the table holds as many rows as it can count");
    }
    // The items are a row of keys and values, built as a fed row is; built whole before it
    // is stored, so a value that cannot be stored fails the call and stores nothing.
    std::vector<std::string_view> keys;
    std::vector<table::FedValue> values;
    for (const table::AttributeItem& item : table::SplitAttributeString(strAttr)) {
      keys.push_back(item.key);
      values.emplace_back(item.value);
    }
    RowBuilder builder(*this, keys, blnNotIDFlg, 1);
    StoredRow stored{*this, std::vector<std::optional<std::string>>(fields_.size())};
    builder.Build(0, values, stored);
    std::vector<table::RowStore::Slot> row(fields_.size());
    for (std::size_t f = 0; f < stored.values.size(); ++f) {
      if (stored.values[f]) row[f] = rows_.Store(*stored.values[f]);
    }
    rows_.AppendRow(row);
    header_->RecordCount = static_cast<int32_t>(rows_.RowCount());
    return true;
  } catch (...) {
    return FailFromException();
  }
}

bool clsDbfFile::WriteFedRows(platform::BufferedSink& out, FedRows& more) const {
  const std::size_t count = more.Count();
  const std::size_t row_bytes = more.RowBytes();
  const std::size_t block_rows = std::max<std::size_t>(1, fed_block_rows_);
  const std::size_t blocks = (count + block_rows - 1) / block_rows;
  // A buffer per block in flight.
  std::array<std::vector<std::uint8_t>, common::kBlocksInFlight> buffers;
  const auto buffer_of = [&](int slot) -> std::vector<std::uint8_t>& {
    return buffers[static_cast<std::size_t>(slot)];
  };
  const auto rows_of = [&](std::size_t block) {
    const std::size_t begin = block * block_rows;
    return std::pair(begin, std::min(count, begin + block_rows));
  };
  common::BlockWork work;
  work.make = [&](std::size_t block, int lane, int slot) {
    const auto [begin, end] = rows_of(block);
    std::vector<std::uint8_t>& buffer = buffer_of(slot);
    buffer.resize((end - begin) * row_bytes);
    for (std::size_t k = begin; k < end; ++k) {
      if (!more.Encode(k, buffer.data() + (k - begin) * row_bytes, lane)) return false;
    }
    return true;
  };
  work.hand_over = [&](std::size_t /*block*/, int /*lane*/, int slot) {
    const std::vector<std::uint8_t>& buffer = buffer_of(slot);
    return out.Append(buffer, 1);
  };
  const common::BlocksOutcome outcome = common::RunOrderedBlocks(blocks, work, more.AnyOrder() && blocks > 1);
  if (!outcome.ok && outcome.failed_lane >= 0) more.TakeProblemOf(outcome.failed_lane);
  return outcome.ok;
}

bool clsDbfFile::WriteRows(platform::ByteSink& sink, FedRows* more) const {
  // Rows go through a small reused buffer; a run of rows unchanged since the read that
  // stand one after the other in the file, each with the live flag, goes straight from
  // the mapped file.
  constexpr std::size_t kBufferBytes = std::size_t{256} << 10;
  constexpr std::size_t kDirectRunBytes = kBufferBytes / 2;
  std::size_t row_bytes = 1;
  for (const clsDbfField& field : fields_) row_bytes += field.FieldLength;
  // No bigger than the rows need: a small table gets a small buffer (fresh memory costs
  // more than the write of a few rows).
  const std::size_t more_rows = more != nullptr ? more->Count() : 0;
  const std::size_t rows_bytes = (rows_.RowCount() + more_rows) * row_bytes + 1;
  const std::vector<std::uint8_t> head = BuildHeader(rows_.RowCount() + more_rows);
  if (!sink.Put(head)) return false;
  platform::BufferedSink out(sink,
                             std::clamp(rows_bytes, row_bytes + 1, std::max(kBufferBytes, row_bytes + 1)));
  const std::span<const std::uint8_t> file = rows_.FileBytes();
  const std::uint8_t* run_begin = nullptr;  // flag byte of the run's first row in the file
  const std::uint8_t* run_end = nullptr;
  const auto end_run = [&] {
    const bool ok = out.Append({run_begin, static_cast<std::size_t>(run_end - run_begin)}, kDirectRunBytes);
    run_begin = run_end = nullptr;
    return ok;
  };
  const std::size_t row_count = rows_.RowCount();
  for (std::size_t r = 0; r < row_count; ++r) {
    if (const std::optional<std::string_view> read = rows_.FileRowBytes(r)) {
      const auto* fields_at = reinterpret_cast<const std::uint8_t*>(read->data());
      // Its flag byte stands just before its fields in the file.
      if (fields_at > file.data() && fields_at[-1] == kLiveFlag) {
        if (run_end != fields_at - 1) {
          if (run_begin != nullptr && !end_run()) return false;
          run_begin = fields_at - 1;
        }
        run_end = fields_at + read->size();
        continue;
      }
      if (run_begin != nullptr && !end_run()) return false;
      std::uint8_t* row = out.Room(row_bytes);
      if (row == nullptr) return false;
      row[0] = kLiveFlag;
      std::memcpy(row + 1, fields_at, read->size());
      continue;
    }
    if (run_begin != nullptr && !end_run()) return false;
    std::uint8_t* row = out.Room(row_bytes);
    if (row == nullptr) return false;
    EncodeRow(r, row);
  }
  if (run_begin != nullptr && !end_run()) return false;
  if (more_rows > 0 && !WriteFedRows(out, *more)) return false;
  std::uint8_t* end_mark = out.Room(1);
  if (end_mark == nullptr) return false;
  *end_mark = kEndOfFile;
  return out.Flush();
}

platform::Status clsDbfFile::SizeProblem(std::size_t more_rows) const {
  std::size_t row_bytes = 1;  // flag byte
  for (const clsDbfField& field : fields_) row_bytes += field.FieldLength;
  const std::size_t fixed_bytes =
      kHeaderBytes + fields_.size() * kDescriptorBytes + 1 + 1;  // terminator, end mark
  const std::size_t limit = table::RowStore::kMaxBytes;
  const std::size_t rows = rows_.RowCount();
  // Compared by division: rows * row_bytes may not fit a size_t for a crafted count.
  const std::size_t room_rows = fixed_bytes > limit ? 0 : (limit - fixed_bytes) / row_bytes;
  if (rows <= room_rows && more_rows <= room_rows - rows) return {};
  return platform::Status::Failure("the table would hold " + std::to_string(rows) + " + " +
                                   std::to_string(more_rows) + " rows of " + std::to_string(row_bytes) +
                                   " bytes, larger than the 4 GiB a table is read with (at most " +
                                   std::to_string(room_rows) + " rows)");
}

bool clsDbfFile::FileWrite() {
  Begin();
  try {
    if (table_path_.empty()) return Fail("no table bound");
    if (!header_) return Fail("no table loaded");
    if (const platform::Status problem = SizeProblem(0); !problem.ok()) return Fail(problem.Message());
    platform::FileSystem& files = platform::Files();
    // Replaced in one step, never written in place (the old file may be the mapping the
    // rows as read are taken from): a failed write leaves the file as it was.  Only a free
    // name of a working copy is filled directly (SetWritePlacing).
    if (!files.WriteFileFrom(
            table_path_, [this](platform::ByteSink& sink) { return WriteRows(sink, nullptr); }, write_sync_,
            write_placing_)) {
      return Fail("cannot be written: " + files.LastError().Message());
    }
    return true;
  } catch (...) {
    return FailFromException();
  }
}

bool clsDbfFile::FileWriteWith(const table::RowFeed& feed, bool blnNotIDFlg) {
  Begin();
  try {
    if (table_path_.empty()) return Fail("no table bound");
    if (!header_) return Fail("no table loaded");
    if (const platform::Status problem = SizeProblem(feed.FedRowCount()); !problem.ok()) {
      return Fail(problem.Message());
    }
    if (feed.FedRowCount() >=
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - rows_.RowCount()) {
      return Fail("the table would hold more rows than it can count");
    }
    FedRows more(*this, feed, blnNotIDFlg);
    platform::FileSystem& files = platform::Files();
    if (!files.WriteFileFrom(
            table_path_, [&](platform::ByteSink& sink) { return WriteRows(sink, &more); }, write_sync_,
            write_placing_)) {
      if (!more.Problem().empty()) return Fail(more.Problem());
      return Fail("cannot be written: " + files.LastError().Message());
    }
    return true;
  } catch (...) {
    return FailFromException();
  }
}
