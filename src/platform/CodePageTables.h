#pragma once
// The tables of every code page a table may name but UTF-8, taken from the GNU C library's
// converters (glibc 2.36) by tools/make_code_page_tables.cpp into CodePageTables.cpp.  They
// are compact: TableConverter.h expands a code page's tables on its first use.

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Consecutive codes of one length and the code points they decode to.  A code is its bytes
// read big-endian (0x8140 for the bytes 81 40), but a four-byte code (GB18030) is its
// place in the four-byte range: ((b1 - 0x81) * 10 + b2 - 0x30) * 1260 + (b3 - 0x81) * 10 +
// b4 - 0x30.
struct CodeRun {
  std::uint8_t length_bytes;  // 1 to 4
  bool sequential;            // code points value, value + 1, ...; else code_points[value + i]
  std::uint32_t first_code;
  std::uint32_t count;
  std::uint32_t value;
};

// A code point whose encoding is not the first code (by length, then code) that decodes to
// it: mapped one way, or not encodable at all.
struct OneWayCode {
  char32_t code_point;
  std::uint32_t code;         // as in CodeRun
  std::uint8_t length_bytes;  // 0: the converter refuses the code point
};

// A character and the combining mark after it that decoding writes as one character
// (glibc's CP1255 and CP1258); the result may take the next mark too.
struct Composition {
  char32_t base;
  char32_t mark;
  char32_t composed;
};

struct CodePageTable {
  std::string_view name;          // upper case, as CodePage::Open is asked ("CP1251", "GB18030")
  std::span<const CodeRun> runs;  // by length, then code
  std::span<const std::uint16_t> code_points;
  std::span<const OneWayCode> one_way;        // by code point
  std::span<const Composition> compositions;  // by base, then mark
};

// Every code page's tables.
std::span<const CodePageTable> CodePageTables();

}  // namespace platform
