#include "driver/LayerCheck.h"

#include "driver/LayerSchema.h"
#include "edit/LayerNames.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace basMain {
namespace {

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

}  // namespace

std::optional<std::string> CheckLayerFiles(const std::string& base) {
  const std::string shp = base + std::string(edit::kShpExtension);
  const std::string shx = base + std::string(edit::kShxExtension);
  const std::string dbf = base + std::string(edit::kDbfExtension);
  clsMainFile main_file;
  clsIndexFile index_file;
  clsDbfFile table;
  if (!main_file.Init(shp) || !main_file.FileRead()) return main_file.LastError();
  if (!index_file.Init(shx) || !index_file.FileRead()) return index_file.LastError();
  if (!table.Init(dbf) || !table.FileRead()) return table.LastError();
  return CheckLayer(main_file, index_file, table, base);
}

std::optional<std::string> CheckLayer(const clsMainFile& main_file, const clsIndexFile& index_file,
                                      const clsDbfFile& table, const std::string& base) {
  const std::string shp = base + std::string(edit::kShpExtension);
  const std::string shx = base + std::string(edit::kShxExtension);
  const std::string dbf = base + std::string(edit::kDbfExtension);
  if (main_file.FileHeader()->ShapeType != kLayerShapeType) {
    return shp + ": shape type " + std::to_string(main_file.FileHeader()->ShapeType) + ", not polyline (" +
           std::to_string(kLayerShapeType) + ")";
  }
  if (index_file.Header()->ShapeType != kLayerShapeType) {
    return shx + ": shape type " + std::to_string(index_file.Header()->ShapeType) + ", not polyline (" +
           std::to_string(kLayerShapeType) + ")";
  }
  const std::int32_t records = main_file.RecordCount();
  if (main_file.ShapeRecordCount() != records) return shp + ": holds records that are not polylines";
  std::int64_t record_bytes = kShapeHeaderBytes;
  for (std::int32_t i = 1; i <= records; ++i) {
    record_bytes += kRecordHeaderBytes + 2 * std::int64_t{main_file.RecordHeader(i)->DataLength};
  }
  if (std::int64_t{main_file.FileHeader()->FileLength} * 2 != record_bytes) {
    return shp + ": the file length in its header does not match its records";
  }
  if (index_file.EntryCount() != records) {
    return shx + ": " + std::to_string(index_file.EntryCount()) + " entries for " + std::to_string(records) +
           " records in " + shp;
  }
  if (table.RowCount() != records) {
    return dbf + ": " + std::to_string(table.RowCount()) + " rows for " + std::to_string(records) +
           " records in " + shp;
  }

  const auto& fields = table.Fields();
  const int expected_header_bytes =
      kDbfHeaderBytes + static_cast<int>(fields.size()) * kDbfDescriptorBytes + 1;
  if (table.Header()->HeaderLength != expected_header_bytes) {
    return dbf + ": header length " + std::to_string(table.Header()->HeaderLength) + " bytes, expected " +
           std::to_string(expected_header_bytes) + " for " + std::to_string(fields.size()) + " fields";
  }
  if (fields.size() != kLayerFields.size()) {
    return dbf + ": " + std::to_string(fields.size()) + " fields, expected " +
           std::to_string(kLayerFields.size());
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const LayerField& want = kLayerFields[i];
    const clsDbfField& have = fields[i];
    if (have.FieldName != want.name || have.FieldType != static_cast<std::uint8_t>(want.type) ||
        have.FieldLength != want.width_bytes || have.SyosuLength != want.decimals) {
      return dbf + ": field " + std::to_string(i + 1) + " is not " + Describe(want);
    }
  }
  return std::nullopt;
}

}  // namespace basMain
