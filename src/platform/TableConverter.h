#pragma once
// Conversion between UTF-8 and one code page by the tables in the source (CodePageTables.h),
// the same on every system: decoding a code page's bytes, or encoding into it.  A code page's
// tables are expanded on its first use in each direction; a converter is then shared by
// every thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct CodePageTable;

struct TableConverterSlot;

class TableConverter {
 public:
  enum class Direction { kToUtf8, kFromUtf8 };

  // The converter of the code page named as in CodePageTables.h ("CP1251", "GB18030"), or
  // null when there are no tables of that name.
  static const TableConverter* Find(std::string_view name, Direction direction);

  // Converts as much of [in, in + in_bytes) as it can, appending to out, and returns the
  // input bytes consumed: it stops at the first sequence it cannot convert (or that the
  // input cuts short).  A composing code page's last character is written too.  out_factor
  // is the most output bytes per input byte, for reserving.
  std::size_t Convert(const char* in, std::size_t in_bytes, std::string& out, std::size_t out_factor) const;

  struct Expanded;  // the tables laid out for lookup (TableConverter.cpp)

 private:
  friend struct TableConverterSlot;
  TableConverter(const Expanded* expanded, Direction direction)
      : expanded_(expanded), direction_(direction) {}

  std::size_t Decode(const char* in, std::size_t in_bytes, std::string& out) const;
  std::size_t Encode(const char* in, std::size_t in_bytes, std::string& out) const;

  const Expanded* expanded_;
  Direction direction_;
};

}  // namespace platform
