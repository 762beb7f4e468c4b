#pragma once
// Encoding UTF-8 text into a code page within a byte limit, never writing part of a character:
// the one encoder behind code page 932 (Cp932.h) and every other code page (CodePage.h).
//
// ASCII is copied as it stands; runs of other characters go to the converter whole.  A run
// that crosses the limit is cut after its last whole character that fits: found from the
// encoded bytes where the code page's first bytes tell a character's length (code page 932,
// UTF-8), else by encoding the run again a character at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TableConverter;

// The code page to encode into: its converter (null for UTF-8 itself) and, where the first
// byte of an encoded character tells its length in bytes, that rule (else null).
struct EncodeTarget {
  const TableConverter* encoder = nullptr;
  std::size_t (*char_length)(std::uint8_t first_byte) = nullptr;
};

// Appends to out the bytes of the UTF-8 text in the target code page, adding at most
// limit_bytes bytes and never part of a character.  An escaped byte (kCp932EscapeBase + byte) is written back
// as that byte; a character the code page lacks, and any invalid UTF-8 byte, becomes "?".
void EncodeWithin(std::string_view utf8, std::size_t limit_bytes, const EncodeTarget& target,
                  std::string& out);

// Appends exactly width_bytes bytes to out: the text as EncodeWithin writes it within the
// width, padded with blanks (a character that would cross the width is left out whole).
void EncodeFittedWith(std::string_view utf8, std::size_t width_bytes, const EncodeTarget& target,
                      std::string& out);

}  // namespace platform
