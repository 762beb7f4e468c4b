#include "driver/LayerCheck.h"

#include "common/MessageText.h"
#include "driver/LayerSchema.h"
#include "edit/LayerNames.h"
#include "edit/TemplateFiles.h"
#include "platform/Translation.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

// Bytes of a dBASE header and of each field descriptor, plus the terminator byte.
constexpr int kDbfHeaderBytes = 32;
constexpr int kDbfDescriptorBytes = 32;
// Bytes of a main file's header and of each record's header.
constexpr std::int64_t kShapeHeaderBytes = 100;
constexpr std::int64_t kRecordHeaderBytes = 8;

std::string Describe(const LayerField& field) {
  std::string text(field.name);
  text.append(" (").push_back(field.type);
  text.append(" ").append(std::to_string(field.width_bytes));
  if (field.decimals != 0) text.append(".").append(std::to_string(field.decimals));
  text.append(")");
  return text;
}

// What is wrong with file, in words that name it.
platform::Status Said(const std::string& file, std::string message) {
  return platform::Status::Failure(std::move(message), file);
}

}  // namespace

platform::Status CheckLayerFiles(const std::string& base) {
  const std::string shp = base + std::string(edit::kShpExtension);
  const std::string shx = base + std::string(edit::kShxExtension);
  const std::string dbf = base + std::string(edit::kDbfExtension);
  clsMainFile main_file;
  clsIndexFile index_file;
  clsDbfFile table;
  if (!main_file.Init(shp) || !main_file.FileRead()) return main_file.LastError();
  if (!index_file.Init(shx) || !index_file.FileReadAlong(main_file)) return index_file.LastError();
  if (!table.Init(dbf) || !table.FileRead()) return table.LastError();
  return CheckLayer(main_file, index_file, table, base);
}

platform::Status CheckLayerFiles(const edit::TemplateFiles& read) {
  const std::string shp = read.base + std::string(edit::kShpExtension);
  const std::string shx = read.base + std::string(edit::kShxExtension);
  const std::string dbf = read.base + std::string(edit::kDbfExtension);
  clsMainFile main_file;
  clsIndexFile index_file;
  clsDbfFile table;
  using edit::TemplateFiles;
  if (!main_file.ReadBytes(shp, TemplateFiles::Copy(read.layer[0]), TemplateFiles::Copy(read.layer[1])))
    return main_file.LastError();
  if (!index_file.ReadBytes(shx, read.layer[1])) return index_file.LastError();
  const auto& cpg = read.companions[1];
  if (!table.ReadBytes(dbf, TemplateFiles::Copy(read.layer[2]),
                       cpg ? std::optional<std::span<const std::uint8_t>>(*cpg) : std::nullopt)) {
    return table.LastError();
  }
  return CheckLayer(main_file, index_file, table, read.base);
}

platform::Status CheckLayer(const clsMainFile& main_file, const clsIndexFile& index_file,
                            const clsDbfFile& table, const std::string& base) {
  const std::string shp = base + std::string(edit::kShpExtension);
  const std::string shx = base + std::string(edit::kShxExtension);
  const std::string dbf = base + std::string(edit::kDbfExtension);
  if (main_file.FileHeader()->ShapeType != kLayerShapeType) {
    return Said(shp, Format(Tr("{1}: shape type {2}, not polyline ({3})"),
                            {shp, std::to_string(main_file.FileHeader()->ShapeType),
                             std::to_string(kLayerShapeType)}));
  }
  if (index_file.Header()->ShapeType != kLayerShapeType) {
    return Said(
        shx, Format(Tr("{1}: shape type {2}, not polyline ({3})"),
                    {shx, std::to_string(index_file.Header()->ShapeType), std::to_string(kLayerShapeType)}));
  }
  const std::int32_t records = main_file.RecordCount();
  std::int64_t record_bytes = kShapeHeaderBytes;
  for (std::int32_t i = 1; i <= records; ++i) {
    record_bytes += kRecordHeaderBytes + 2 * std::int64_t{main_file.RecordHeader(i)->DataLength};
  }
  if (std::int64_t{main_file.FileHeader()->FileLength} * 2 != record_bytes) {
    return Said(shp, Format(Tr("{1}: the file length in its header does not match its records"), {shp}));
  }
  if (index_file.EntryCount() != records) {
    return Said(shx, Format(Tr("{1}: {2} entries for {3} records in {4}"),
                            {shx, std::to_string(index_file.EntryCount()), std::to_string(records), shp}));
  }
  if (table.RowCount() != records) {
    return Said(dbf, Format(Tr("{1}: {2} rows for {3} records in {4}"),
                            {dbf, std::to_string(table.RowCount()), std::to_string(records), shp}));
  }

  const auto& fields = table.Fields();
  const int expected_header_bytes =
      kDbfHeaderBytes + static_cast<int>(fields.size()) * kDbfDescriptorBytes + 1;
  if (table.Header()->HeaderLength != expected_header_bytes) {
    return Said(dbf, Format(Tr("{1}: header length {2} bytes, expected {3} for {4} fields"),
                            {dbf, std::to_string(table.Header()->HeaderLength),
                             std::to_string(expected_header_bytes), std::to_string(fields.size())}));
  }
  if (fields.size() != kLayerFields.size()) {
    return Said(dbf, Format(Tr("{1}: {2} fields, expected {3}"),
                            {dbf, std::to_string(fields.size()), std::to_string(kLayerFields.size())}));
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const LayerField& want = kLayerFields[i];
    const clsDbfField& have = fields[i];
    if (have.FieldName != want.name || have.FieldType != static_cast<std::uint8_t>(want.type) ||
        have.FieldLength != want.width_bytes || have.SyosuLength != want.decimals) {
      return Said(dbf, Format(Tr("{1}: field {2} is not {3}"), {dbf, std::to_string(i + 1), Describe(want)}));
    }
  }
  return {};
}

}  // namespace basMain
