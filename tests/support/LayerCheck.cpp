#include "support/LayerCheck.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "common/Bytes.h"
#include "support/Files.h"

namespace test::support {
namespace {

constexpr std::size_t kShapeHeaderBytes = 100;
constexpr std::size_t kRecordHeaderBytes = 8;
constexpr std::size_t kIndexEntryBytes = 8;
constexpr std::size_t kDbfHeaderBytes = 32;

LayerState Fail(std::string problem) { return LayerState{false, std::move(problem), 0}; }

bool ReadIfPresent(const std::string& path, std::vector<std::uint8_t>& out) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  out = ReadBytes(path);
  return true;
}

}  // namespace

LayerState CheckLayer(const std::string& base) {
  std::vector<std::uint8_t> shp, shx, dbf;
  if (!ReadIfPresent(base + ".shp", shp)) return Fail(".shp missing");
  if (!ReadIfPresent(base + ".shx", shx)) return Fail(".shx missing");
  if (!ReadIfPresent(base + ".dbf", dbf)) return Fail(".dbf missing");
  if (shp.size() < kShapeHeaderBytes || shx.size() < kShapeHeaderBytes) return Fail("short shape header");
  if (bytes::ReadI32BE(&shp[0]) != 9994 || bytes::ReadI32BE(&shx[0]) != 9994) return Fail("file code");
  if (static_cast<std::size_t>(bytes::ReadI32BE(&shp[24])) * 2 != shp.size()) return Fail(".shp FileLength");
  if (static_cast<std::size_t>(bytes::ReadI32BE(&shx[24])) * 2 != shx.size()) return Fail(".shx FileLength");
  if (!std::equal(shp.begin() + 28, shp.begin() + 100, shx.begin() + 28)) return Fail("headers differ");

  std::vector<std::pair<std::size_t, std::size_t>> records;  // offset, content words
  for (std::size_t at = kShapeHeaderBytes; at < shp.size();) {
    if (at + kRecordHeaderBytes > shp.size()) return Fail("cut record header");
    const std::int32_t words = bytes::ReadI32BE(&shp[at + 4]);
    if (words < 0 || at + kRecordHeaderBytes + std::size_t(words) * 2 > shp.size()) return Fail("cut record");
    if (bytes::ReadI32BE(&shp[at]) != static_cast<std::int32_t>(records.size() + 1))
      return Fail("record number");
    records.emplace_back(at, static_cast<std::size_t>(words));
    at += kRecordHeaderBytes + std::size_t(words) * 2;
  }
  if (shx.size() != kShapeHeaderBytes + records.size() * kIndexEntryBytes) return Fail("index entry count");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint8_t* entry = &shx[kShapeHeaderBytes + i * kIndexEntryBytes];
    if (static_cast<std::size_t>(bytes::ReadI32BE(entry)) * 2 != records[i].first)
      return Fail("index offset");
    if (static_cast<std::size_t>(bytes::ReadI32BE(entry + 4)) != records[i].second)
      return Fail("index length");
  }

  if (dbf.size() < kDbfHeaderBytes + 2) return Fail("short table");
  const std::int32_t rows = bytes::ReadI32LE(&dbf[4]);
  const std::size_t header_bytes = static_cast<std::uint16_t>(bytes::ReadI16LE(&dbf[8]));
  const std::size_t row_bytes = static_cast<std::uint16_t>(bytes::ReadI16LE(&dbf[10]));
  if (rows != static_cast<std::int32_t>(records.size())) return Fail("table row count");
  if (dbf.size() != header_bytes + std::size_t(rows) * row_bytes + 1 || dbf.back() != 0x1A) {
    return Fail("table size");
  }
  return LayerState{true, "", static_cast<int>(records.size())};
}

std::vector<std::map<std::string, std::string>> ReadTableRows(const std::string& dbf_path) {
  const std::vector<std::uint8_t> dbf = ReadBytes(dbf_path);
  const std::int32_t rows = bytes::ReadI32LE(&dbf[4]);
  const std::size_t header_bytes = static_cast<std::uint16_t>(bytes::ReadI16LE(&dbf[8]));
  const std::size_t row_bytes = static_cast<std::uint16_t>(bytes::ReadI16LE(&dbf[10]));
  std::vector<std::pair<std::string, std::size_t>> fields;
  for (std::size_t at = kDbfHeaderBytes; at + 32 <= header_bytes; at += 32) {
    std::string name(reinterpret_cast<const char*>(&dbf[at]), 11);
    name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
    fields.emplace_back(name, dbf[at + 16]);
  }
  std::vector<std::map<std::string, std::string>> table;
  for (std::int32_t r = 0; r < rows; ++r) {
    std::size_t at = header_bytes + std::size_t(r) * row_bytes + 1;
    auto& row = table.emplace_back();
    for (const auto& [name, width] : fields) {
      row[name] = std::string(reinterpret_cast<const char*>(&dbf[at]), width);
      at += width;
    }
  }
  return table;
}

std::vector<std::vector<std::pair<double, double>>> ReadShapeVertices(const std::string& shp_path) {
  const std::vector<std::uint8_t> shp = ReadBytes(shp_path);
  std::vector<std::vector<std::pair<double, double>>> shapes;
  for (std::size_t at = kShapeHeaderBytes; at + kRecordHeaderBytes <= shp.size();) {
    const std::size_t words = static_cast<std::size_t>(bytes::ReadI32BE(&shp[at + 4]));
    const std::uint8_t* content = &shp[at + kRecordHeaderBytes];
    const std::int32_t parts = bytes::ReadI32LE(content + 36);
    const std::int32_t points = bytes::ReadI32LE(content + 40);
    auto& shape = shapes.emplace_back();
    const std::uint8_t* xy = content + 44 + 4 * std::size_t(parts);
    for (std::int32_t i = 0; i < points; ++i) {
      shape.emplace_back(bytes::ReadF64LE(xy + 16 * i), bytes::ReadF64LE(xy + 16 * i + 8));
    }
    at += kRecordHeaderBytes + words * 2;
  }
  return shapes;
}

void CopyTemplateLayer(const std::string& folder, const std::string& name, int shape_type) {
  const std::string from = std::string(SL_BIN_DIR) + "/NewData/kobrant";
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    std::vector<std::uint8_t> content = ReadBytes(from + ext);
    if (std::string(ext) != ".dbf") bytes::WriteI32LE(&content[32], shape_type);
    WriteBytes(folder + "/" + name + ext, content);
  }
}

}  // namespace test::support
