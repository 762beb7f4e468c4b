#pragma once
// Builds dBASE table bytes for tests, field by field and row by row, so each test states
// exactly the bytes it reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test::table {

struct FieldSpec {
  std::string name;  // raw name bytes (code page 932), at most 11
  char type = 'C';
  std::uint8_t width = 10;
  std::uint8_t decimals = 0;
};

struct RowSpec {
  char flag = ' ';
  std::string bytes;  // all field bytes of the row, already padded
};

struct TableLayout {
  std::vector<FieldSpec> fields;
  std::vector<RowSpec> rows;
  std::optional<int> record_count;   // default: the number of rows
  std::optional<int> header_length;  // default: 33 + 32 per field
  std::uint8_t lang_driver = 0x13;
};

std::vector<std::uint8_t> Build(const TableLayout& layout);

// The eight fields of the product's layer table.
std::vector<FieldSpec> ProductFields();

// text in exactly width bytes: left-aligned (blanks after it) or right-aligned (blanks before
// it); a longer text keeps its first width bytes.
std::string LeftAligned(const std::string& text, std::size_t width);
std::string RightAligned(const std::string& text, std::size_t width);

// Code page 932 bytes of some Japanese names: 山田, 髙﨑, ①, ～.
inline const std::string kYamadaSjis = "\x8E\x52\x93\x63";
inline const std::string kTakasakiSjis = "\xFB\xFC\xFA\xB1";
inline const std::string kCircledOneSjis = "\x87\x40";
inline const std::string kWaveSjis = "\x81\x60";
inline const std::string kYamadaUtf8 = "山田";
inline const std::string kTakasakiUtf8 = "髙﨑";
inline const std::string kCircledOneUtf8 = "①";
inline const std::string kWaveUtf8 = "～";

}  // namespace test::table
