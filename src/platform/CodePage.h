#pragma once
// Text conversion between Unicode (UTF-8 in memory) and the code page of one attribute
// table: code page 932 (Cp932.h, the system's own), UTF-8 itself, or any other code page
// with ASCII as its lower half that a table may name (CP1252, CP1251, CP936, CP950, KOI8-R,
// ISO-8859-2, ...), converted by the tables in the source (TableConverter.h).
//
// Decoding never loses bytes, whatever the code page: a byte that does not start a valid
// character decodes to the code point kCp932EscapeBase + byte (U+10FD00..U+10FDFF), which
// encoding turns back into that byte, so a value read and written back unchanged keeps
// its exact bytes.  In UTF-8 the four bytes that would spell one of those code points are
// escaped each on its own for the same reason.
//
// ASCII bytes take a direct path; the converter is called only for the bytes that need it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct EncodeTarget;
class TableConverter;

class CodePage {
 public:
  // Code page 932.
  CodePage() = default;
  // The code page named iconv_name as the GNU C library's converter names it ("CP932",
  // "UTF-8", "CP1251", ...); nothing when there are no tables of that name or the code page
  // is not an extension of ASCII (UTF-16, EBCDIC).
  static std::optional<CodePage> Open(std::string_view iconv_name);

  // The converter's name of the code page, upper case ("CP932", "UTF-8").
  const std::string& Name() const { return name_; }

  // Appends the UTF-8 text of bytes to out.
  void Decode(std::span<const std::uint8_t> bytes, std::string& out) const;
  // Appends the bytes of the UTF-8 text to out.  A character the code page cannot encode
  // (and any invalid UTF-8 byte) becomes "?".
  void Encode(std::string_view utf8, std::string& out) const;
  // True when every character of the UTF-8 text has a code in the code page, so that Encode
  // keeps it (no "?" put in its place); false for text that is no UTF-8.
  bool CanEncode(std::string_view utf8) const;
  // Appends exactly width_bytes bytes to out: the encoded text, left-aligned, cut at the
  // width and padded with blanks; a character that would cross the width is left out whole.
  void EncodeFitted(std::string_view utf8, std::size_t width_bytes, std::string& out) const;

 private:
  enum class Kind { kCp932, kUtf8, kConverter };
  CodePage(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  // What encodes into a code page other than 932 (which Cp932.h encodes).
  EncodeTarget Target() const;

  Kind kind_ = Kind::kCp932;
  std::string name_ = "CP932";
  const TableConverter* decoder_ = nullptr;  // kConverter's
  const TableConverter* encoder_ = nullptr;
};

}  // namespace platform
