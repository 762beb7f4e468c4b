#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/IconvConverter.h"
#include "platform/Utf8.h"
#include "platform/windows/System.h"
#include "platform/windows/WideText.h"

// Windows has no iconv: the system's conversions (MultiByteToWideChar, WideCharToMultiByte)
// stand in, one character at a time, so that a conversion stops at the first byte it cannot
// take exactly as the C library's does.  Where Windows gives a character for a byte that the
// GNU C library has none for (Windows maps CP1252's unassigned 0x81 to U+0081), the byte is
// refused here too: both builds decode a table's bytes the same way.
namespace platform {
namespace {

constexpr unsigned kUtf8 = CP_UTF8;

struct NamedCodePage {
  std::string_view name;
  unsigned number;
};

// iconv names of the code pages the tables name (table/TableEncoding.cpp) and their Windows
// numbers.
constexpr std::array<NamedCodePage, 28> kNamed = {{
    {"UTF-8", kUtf8},       {"MACINTOSH", 10000},   {"KOI8-R", 20866},      {"KOI8-U", 21866},
    {"GB18030", 54936},     {"EUC-JP", 20932},      {"ASCII", 20127},       {"ISO-8859-1", 28591},
    {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},
    {"ISO-8859-10", 28600}, {"ISO-8859-11", 28601}, {"ISO-8859-13", 28603}, {"ISO-8859-14", 28604},
    {"ISO-8859-15", 28605}, {"ISO-8859-16", 28606}, {"CP1361", 1361},       {"BIG5", 950},
    {"GBK", 936},           {"EUC-KR", 949},        {"UHC", 949},           {"SHIFT_JIS", 932},
}};

struct RefusedBytes {
  unsigned code_page;
  std::string_view bytes;
};

// Bytes the GNU C library's iconv has no character for, from `printf '\xNN' | iconv -f CP
// -t UTF-8` over 0x80-0xFF (glibc 2.36), for the code pages where Windows maps some of them
// as single bytes.
constexpr std::array<RefusedBytes, 16> kRefused = {{
    {932, "\x80\xA0\xFD\xFE\xFF"},  // Windows: U+0080, U+F8F0, U+F8F1-U+F8F3
    {857, "\xD5\xE7\xF2"},
    {864, "\x9B\x9C\x9F\xA6\xA7\xFF"},
    {869, "\x80\x81\x82\x83\x84\x85\x87\x93\x94"},
    {874,
     "\x81\x82\x83\x84\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xDB\xDC"
     "\xDD\xDE\xFC\xFD\xFE\xFF"},
    {1250, "\x81\x83\x88\x90\x98"},
    {1251, "\x98"},
    {1252, "\x81\x8D\x8F\x90\x9D"},
    {1253, "\x81\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F\xAA\xD2\xFF"},
    {1254, "\x81\x8D\x8E\x8F\x90\x9D\x9E"},
    {1255, "\x81\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D\x9E\x9F\xCA\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xFB\xFC\xFF"},
    {1257, "\x81\x83\x88\x8A\x8C\x90\x98\x9A\x9C\x9F\xA1\xA5"},
    {1258, "\x81\x8A\x8D\x8E\x8F\x90\x9A\x9D\x9E"},
    {28593, "\xA5\xAE\xBE\xC3\xD0\xE3\xF0"},
    {28597, "\xAE\xD2\xFF"},
    {28601, "\xDB\xDC\xDD\xDE\xFC\xFD\xFE\xFF"},
}};

bool Refused(unsigned code_page, std::uint8_t byte) {
  for (const RefusedBytes& refused : kRefused) {
    if (refused.code_page == code_page)
      return refused.bytes.find(static_cast<char>(byte)) != std::string_view::npos;
  }
  return false;
}

unsigned CodePageNumber(std::string_view name) {
  for (const NamedCodePage& named : kNamed) {
    if (named.name == name) return named.number;
  }
  if (name.starts_with("CP") && name.size() > 2 &&
      std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned number = 0;
    for (const char c : name.substr(2)) number = number * 10 + static_cast<unsigned>(c - '0');
    return number;
  }
  return 0;
}

bool Known(unsigned code_page) {
  CPINFO info{};
  return code_page != 0 && (code_page == kUtf8 || GetCPInfo(code_page, &info));
}

// Bytes of the next character at in (1 to 4), given the code page's lead bytes.
std::size_t CharLength(unsigned code_page, const std::uint8_t* in, std::size_t left) {
  if (code_page == 54936) {  // GB18030: one, two or four bytes
    if (in[0] < 0x80) return 1;
    if (left >= 2 && in[1] >= 0x30 && in[1] <= 0x39) return 4;
    return 2;
  }
  return IsDBCSLeadByteEx(code_page, in[0]) ? 2 : 1;
}

}  // namespace

IconvConverter::IconvConverter(const char* to, const char* from) {
  const unsigned to_number = CodePageNumber(to);
  const unsigned from_number = CodePageNumber(from);
  if (Known(to_number) && Known(from_number) && (to_number == kUtf8 || from_number == kUtf8)) {
    to_code_page_ = to_number;
    from_code_page_ = from_number;
  }
}

IconvConverter::~IconvConverter() = default;

std::size_t IconvConverter::Convert(const char* in, std::size_t in_bytes, std::string& out,
                                    std::size_t /*out_factor*/) {
  if (!ok()) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(in);
  std::size_t at = 0;
  std::array<wchar_t, 4> wide{};
  std::array<char, 8> narrow{};
  while (at < in_bytes) {
    if (to_code_page_ == kUtf8) {  // decoding
      const std::size_t length =
          std::min(CharLength(from_code_page_, bytes + at, in_bytes - at), in_bytes - at);
      if (length == 1 && bytes[at] >= 0x80 && Refused(from_code_page_, bytes[at])) break;
      const int got =
          MultiByteToWideChar(from_code_page_, MB_ERR_INVALID_CHARS, in + at, static_cast<int>(length),
                              wide.data(), static_cast<int>(wide.size()));
      // A lone default character means the system could not map the byte.
      if (got <= 0) break;
      out.append(windows::Narrow(std::wstring_view(wide.data(), static_cast<std::size_t>(got))));
      at += length;
    } else {  // encoding one UTF-8 character at a time
      const utf8::Char next = utf8::Read(std::string_view(in, in_bytes), at);
      if (!next.valid) break;
      const int units =
          MultiByteToWideChar(kUtf8, MB_ERR_INVALID_CHARS, in + at, static_cast<int>(next.length_bytes),
                              wide.data(), static_cast<int>(wide.size()));
      if (units <= 0) break;
      BOOL defaulted = FALSE;
      const bool strict = to_code_page_ != 54936;  // GB18030 takes no flags and maps every character
      const int put = WideCharToMultiByte(to_code_page_, strict ? WC_NO_BEST_FIT_CHARS : 0, wide.data(),
                                          units, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                                          strict ? &defaulted : nullptr);
      if (put <= 0 || defaulted) break;
      if (put == 1 && static_cast<std::uint8_t>(narrow[0]) >= 0x80 &&
          Refused(to_code_page_, static_cast<std::uint8_t>(narrow[0]))) {
        break;
      }
      out.append(narrow.data(), static_cast<std::size_t>(put));
      at += next.length_bytes;
    }
  }
  return at;
}

}  // namespace platform
