// Writes the template layer "kobrant" that every run copies into the user's work folder:
// an empty polyline layer (.shp, .shx), an empty attribute table (.dbf, code page 932) with
// the line's fields, the coordinate system (.prj, JGD2011 geographic) and the encoding (.cpg).
//
// usage: make_template OUTPUT_FOLDER

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "driver/LayerSchema.h"
#include "shape/ShapeLayout.h"
#include "shape/clsMainFileHeader.h"

namespace {

// dBASE III table header.
constexpr std::uint8_t kDbfVersion = 0x03;
constexpr std::uint8_t kLanguageDriverCp932 = 0x13;
// The template's own update date (the table writer stamps each written file with today's).
constexpr std::uint8_t kTemplateYearSince1900 = 124;  // 2024
constexpr std::uint8_t kTemplateMonth = 1;
constexpr std::uint8_t kTemplateDay = 1;
constexpr std::size_t kDbfHeaderBytes = 32;
constexpr std::size_t kDbfDescriptorBytes = 32;
constexpr std::uint8_t kDescriptorTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

using basMain::kLayerFields;
using basMain::LayerField;

// ESRI well-known text of JGD2011 geographic coordinates (EPSG:6668).
constexpr std::string_view kProjection =
    "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
constexpr std::string_view kCodePage = "932";

std::vector<std::uint8_t> EmptyShapeFile() {
  clsMainFileHeader header;
  header.FileCode = shape::layout::kFileCode;
  header.FileLength = shape::kFileHeaderWords;
  header.Version = shape::layout::kFileVersion;
  header.ShapeType = basMain::kLayerShapeType;
  // The bounds stay zero: the layer has no record yet.
  std::vector<std::uint8_t> bytes(shape::kFileHeaderBytes, 0);
  shape::WriteFileHeader(header, bytes);
  return bytes;
}

std::vector<std::uint8_t> EmptyTable() {
  const std::size_t field_count = kLayerFields.size();
  std::size_t record_bytes = 1;  // the deletion flag
  for (const LayerField& field : kLayerFields) record_bytes += field.width_bytes;
  const std::size_t header_bytes = kDbfHeaderBytes + field_count * kDbfDescriptorBytes + 1;

  std::vector<std::uint8_t> table(header_bytes + 1, 0);
  table[0] = kDbfVersion;
  table[1] = kTemplateYearSince1900;
  table[2] = kTemplateMonth;
  table[3] = kTemplateDay;
  bytes::WriteI32LE(&table[4], 0);  // no rows
  bytes::WriteI16LE(&table[8], static_cast<std::int16_t>(header_bytes));
  bytes::WriteI16LE(&table[10], static_cast<std::int16_t>(record_bytes));
  table[29] = kLanguageDriverCp932;
  for (std::size_t i = 0; i < field_count; ++i) {
    std::uint8_t* descriptor = &table[kDbfHeaderBytes + i * kDbfDescriptorBytes];
    for (std::size_t c = 0; c < kLayerFields[i].name.size(); ++c)
      descriptor[c] = static_cast<std::uint8_t>(kLayerFields[i].name[c]);
    descriptor[11] = static_cast<std::uint8_t>(kLayerFields[i].type);
    descriptor[16] = kLayerFields[i].width_bytes;
    descriptor[17] = kLayerFields[i].decimals;
  }
  table[header_bytes - 1] = kDescriptorTerminator;
  table[header_bytes] = kEndOfFile;
  return table;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

bool Write(const std::string& path, std::string_view text) {
  return Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_template OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const std::string base = std::string(argv[1]) + "/" + std::string(basMain::kLayerName);
  const std::vector<std::uint8_t> shape = EmptyShapeFile();
  const bool written = Write(base + ".shp", shape) && Write(base + ".shx", shape) &&
                       Write(base + ".dbf", EmptyTable()) && Write(base + ".prj", kProjection) &&
                       Write(base + ".cpg", kCodePage);
  if (!written) {
    std::fprintf(stderr, "make_template: cannot write %s.*\n", base.c_str());
    return 1;
  }
  return 0;
}
