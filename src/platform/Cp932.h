#pragma once
// Text conversion between Unicode (UTF-8 in memory) and code page 932 (Shift_JIS with the
// Windows extensions), the encoding of every text in the attribute table.
//
// Decoding never loses bytes: a byte that does not start a valid code page 932 character
// (a cut double-byte character, an unassigned code) decodes to the code point
// kEscapeBase + byte, which encoding turns back into that byte.  So a value read and
// written back unchanged keeps its exact bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Escaped bytes land on U+10FD00..U+10FDFF (supplementary private use area B), which no
// code page 932 character decodes to.
inline constexpr char32_t kCp932EscapeBase = 0x10FD00;

// Appends the UTF-8 text of the code page 932 bytes to out.
void DecodeCp932(std::span<const std::uint8_t> bytes, std::string& out);
std::string DecodeCp932(std::span<const std::uint8_t> bytes);

// Appends the code page 932 bytes of the UTF-8 text to out.  A character code page 932
// cannot encode (and any invalid UTF-8 byte) becomes "?".
void EncodeCp932(std::string_view utf8, std::string& out);
std::string EncodeCp932(std::string_view utf8);

// True when every character of the UTF-8 text has a code page 932 encoding.
bool IsCp932Encodable(std::string_view utf8);

}  // namespace platform
