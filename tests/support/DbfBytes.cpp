#include "support/DbfBytes.h"

#include <cstring>

#include "common/Bytes.h"
#include "driver/LayerSchema.h"

namespace test::table {

std::vector<std::uint8_t> Build(const TableLayout& layout) {
  std::size_t row_bytes = 1;
  for (const FieldSpec& field : layout.fields) row_bytes += field.width;
  const int header_length = layout.header_length.value_or(33 + 32 * static_cast<int>(layout.fields.size()));
  std::vector<std::uint8_t> out(32, 0);
  out[0] = 0x03;
  out[1] = 111, out[2] = 9, out[3] = 25;
  bytes::WriteI32LE(&out[4], layout.record_count.value_or(static_cast<int>(layout.rows.size())));
  bytes::WriteI16LE(&out[8], static_cast<std::int16_t>(header_length));
  bytes::WriteI16LE(&out[10], static_cast<std::int16_t>(row_bytes));
  out[29] = layout.lang_driver;
  for (const FieldSpec& field : layout.fields) {
    std::uint8_t descriptor[32] = {};
    std::memcpy(descriptor, field.name.data(), field.name.size() < 11 ? field.name.size() : 11);
    descriptor[11] = static_cast<std::uint8_t>(field.type);
    descriptor[16] = field.width;
    descriptor[17] = field.decimals;
    out.insert(out.end(), descriptor, descriptor + 32);
  }
  out.push_back(0x0D);
  for (const RowSpec& row : layout.rows) {
    out.push_back(static_cast<std::uint8_t>(row.flag));
    out.insert(out.end(), row.bytes.begin(), row.bytes.end());
  }
  out.push_back(0x1A);
  return out;
}

std::vector<FieldSpec> ProductFields() {
  std::vector<FieldSpec> fields;
  for (const basMain::LayerField& field : basMain::kLayerFields)
    fields.push_back({std::string(field.name), field.type, field.width_bytes, field.decimals});
  return fields;
}

std::string LeftAligned(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.append(width - out.size(), ' ');
  return out;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace test::table
