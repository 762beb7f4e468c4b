#include "table/TableEncoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "common/AsciiText.h"

namespace table {
namespace {

// dBASE language-driver identifiers and their code pages, as in the table published with
// dBASE and ArcGIS that GDAL (ogrshapelayer.cpp) and NetTopologySuite (DbaseEncodingUtility)
// follow.  0x57 is "ANSI": Windows-1252, as NetTopologySuite reads it (GDAL reads
// ISO-8859-1, which differs only in 0x80-0x9F).  Identifiers of code pages the C library
// has no converter for (Kamenicky 895, Mazovia 620) are left out.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 60> kLanguageDrivers = {{
    {0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x04, "MACINTOSH"}, {0x08, "CP865"},
    {0x09, "CP437"},  {0x0A, "CP850"},  {0x0B, "CP437"},  {0x0D, "CP437"},     {0x0E, "CP850"},
    {0x0F, "CP437"},  {0x10, "CP850"},  {0x11, "CP437"},  {0x12, "CP850"},     {0x13, "CP932"},
    {0x14, "CP850"},  {0x15, "CP437"},  {0x16, "CP850"},  {0x17, "CP865"},     {0x18, "CP437"},
    {0x19, "CP437"},  {0x1A, "CP850"},  {0x1B, "CP437"},  {0x1C, "CP863"},     {0x1D, "CP850"},
    {0x1F, "CP852"},  {0x22, "CP852"},  {0x23, "CP852"},  {0x24, "CP860"},     {0x25, "CP850"},
    {0x26, "CP866"},  {0x37, "CP850"},  {0x40, "CP852"},  {0x4D, "CP936"},     {0x4E, "CP949"},
    {0x4F, "CP950"},  {0x50, "CP874"},  {0x57, "CP1252"}, {0x58, "CP1252"},    {0x59, "CP1252"},
    {0x64, "CP852"},  {0x65, "CP866"},  {0x66, "CP865"},  {0x67, "CP861"},     {0x6A, "CP737"},
    {0x6B, "CP857"},  {0x6C, "CP863"},  {0x78, "CP950"},  {0x79, "CP949"},     {0x7A, "CP936"},
    {0x7B, "CP932"},  {0x7C, "CP874"},  {0x86, "CP737"},  {0x87, "CP852"},     {0x88, "CP857"},
    {0xC8, "CP1250"}, {0xC9, "CP1251"}, {0xCA, "CP1254"}, {0xCB, "CP1253"},    {0xCC, "CP1257"},
}};

// .cpg names other than numbers, with blanks, "-" and "_" taken out and in upper case.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kCpgNames = {{
    {"UTF8", "UTF-8"},        {"SJIS", "CP932"},        {"SHIFTJIS", "CP932"},    {"WINDOWS31J", "CP932"},
    {"MSKANJI", "CP932"},     {"GBK", "CP936"},         {"GB2312", "CP936"},      {"GB18030", "GB18030"},
    {"BIG5", "CP950"},        {"EUCKR", "CP949"},       {"UHC", "CP949"},         {"KOI8R", "KOI8-R"},
    {"KOI8U", "KOI8-U"},      {"EUCJP", "EUC-JP"},      {"LATIN1", "ISO-8859-1"}, {"LATIN2", "ISO-8859-2"},
    {"LATIN3", "ISO-8859-3"}, {"LATIN4", "ISO-8859-4"}, {"LATIN5", "ISO-8859-9"}, {"LATIN9", "ISO-8859-15"},
    {"ASCII", "ASCII"},       {"USASCII", "ASCII"},
}};

// Windows and DOS code pages a .cpg may name by number ("1251", "CP1251", "ANSI 1251").
constexpr std::array<int, 31> kNumberedCodePages = {
    437, 737, 775, 850, 852,  855,  857,  860,  861,  862,  863,  864,  865,  866,  869,  874,
    932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361, 20866};

constexpr int kUtf8CodePage = 65001;
constexpr int kKoi8RCodePage = 20866;
// ISO 8859 parts as .cpg numbers: "88591" is part 1, "885915" part 15 (there is no part 12).
constexpr std::string_view kIso8859Digits = "8859";
constexpr int kLastIso8859Part = 16;
constexpr int kMissingIso8859Part = 12;

std::string_view FirstLine(std::string_view text) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  return text.substr(0, text.find_first_of("\r\n"));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::optional<int> WholeNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::string> FromNumber(std::string_view digits) {
  if (StartsWith(digits, kIso8859Digits) && digits.size() > kIso8859Digits.size()) {
    const std::optional<int> part = WholeNumber(digits.substr(kIso8859Digits.size()));
    if (part && *part >= 1 && *part <= kLastIso8859Part && *part != kMissingIso8859Part) {
      return "ISO-8859-" + std::to_string(*part);
    }
    return std::nullopt;
  }
  const std::optional<int> number = WholeNumber(digits);
  if (!number) return std::nullopt;
  if (*number == kUtf8CodePage) return "UTF-8";
  if (*number == kKoi8RCodePage) return "KOI8-R";
  if (std::find(kNumberedCodePages.begin(), kNumberedCodePages.end(), *number) == kNumberedCodePages.end()) {
    return std::nullopt;
  }
  return "CP" + std::to_string(*number);
}

}  // namespace

std::optional<std::string> CodePageFromCpg(std::string_view cpg_text) {
  std::string key;
  for (char c : FirstLine(cpg_text)) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
    key.push_back(ascii::Upper(c));
  }
  for (const auto& [name, code_page] : kCpgNames) {
    if (key == name) return std::string(code_page);
  }
  // Numbers, bare or after a prefix ("ANSI 1252", "CP1251", "windows-1250", "ISO8859-2").
  for (std::string_view prefix : {"ANSI", "WINDOWS", "CP", "IBM", "ISO", ""}) {
    if (StartsWith(key, prefix)) {
      if (std::optional<std::string> code_page = FromNumber(std::string_view(key).substr(prefix.size()))) {
        return code_page;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> CodePageFromLanguageDriver(std::uint8_t id) {
  for (const auto& [driver, code_page] : kLanguageDrivers) {
    if (driver == id) return std::string(code_page);
  }
  return std::nullopt;
}

std::string ShowableCpgName(std::string_view cpg_text) {
  constexpr std::size_t kMaxShownChars = 40;
  std::string shown;
  for (char c : FirstLine(cpg_text).substr(0, kMaxShownChars)) {
    shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return shown;
}

}  // namespace table
