#pragma once
// Text conversion between Unicode (UTF-8 in memory) and code page 932 (Shift_JIS with the
// Windows extensions), the encoding of every text in the attribute table.
//
// Decoding never loses bytes: a byte that does not start a valid code page 932 character
// (a cut double-byte character, an unassigned code) decodes to the code point
// kEscapeBase + byte, which encoding turns back into that byte.  So a value read and
// written back unchanged keeps its exact bytes.  (Codes that code page 932 maps twice,
// such as the NEC-selected rows ED/EE, decode to their character and are written back in
// the form Windows itself writes.)
//
// ASCII bytes take a direct path; the code page's tables (TableConverter.h) convert only the
// bytes that need them.  Encoding goes through the encoder every code page shares
// (EncodeWithin.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Escaped bytes land on U+10FD00..U+10FDFF (supplementary private use area B), which no
// code page 932 character decodes to.
inline constexpr char32_t kCp932EscapeBase = 0x10FD00;

// True for the code points of escaped bytes.
inline bool IsCp932Escape(char32_t code_point) {
  return code_point >= kCp932EscapeBase && code_point <= kCp932EscapeBase + 0xFF;
}

// Appends the UTF-8 text of the code page 932 bytes to out.
void DecodeCp932(std::span<const std::uint8_t> bytes, std::string& out);
std::string DecodeCp932(std::span<const std::uint8_t> bytes);

// Appends the code page 932 bytes of the UTF-8 text to out.  A character code page 932
// cannot encode (and any invalid UTF-8 byte) becomes "?".
void EncodeCp932(std::string_view utf8, std::string& out);
std::string EncodeCp932(std::string_view utf8);

// Appends exactly width_bytes bytes to out: the code page 932 bytes of the text, left-aligned,
// cut at the width and padded with blanks.  A double-byte character that would cross the
// width is left out whole and its place filled with blanks, so no half character is written.
void EncodeCp932Fitted(std::string_view utf8, std::size_t width_bytes, std::string& out);

// How many bytes at the start of data are below 0x80 (ASCII: the same in both encodings).
inline std::size_t AsciiPrefixLength(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < size && data[i] < 0x80) ++i;
  return i;
}

// Decodes bytes into out (UTF-8) run by run: ASCII as it stands, and from each byte that is
// not ASCII, whatever decode_from(at) appends; it returns where the ASCII may go on (after
// at).  Both decoders of this folder take their code page's runs this way.
template <typename DecodeFrom>
void DecodeAsciiRuns(std::span<const std::uint8_t> bytes, std::string& out, DecodeFrom decode_from) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    const std::size_t ascii = AsciiPrefixLength(data + at, size - at);
    out.append(reinterpret_cast<const char*>(data + at), ascii);
    at += ascii;
    if (at < size) at = decode_from(at);
  }
}

}  // namespace platform
