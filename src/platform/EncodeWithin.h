#pragma once
// Encoding UTF-8 text into a code page within a byte limit, never writing part of a character:
// the one encoder behind code page 932 (Cp932.h) and every other code page (CodePage.h).
//
// ASCII is copied as it stands; runs of other characters go to the converter whole, and only a
// run that crosses the limit is encoded again a character at a time to find where to cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class IconvConverter;

// Appends to out the bytes of the UTF-8 text in the code page encoder converts to (UTF-8
// itself when encoder is null), adding at most limit_bytes bytes and never part of a
// character.  An escaped byte (kCp932EscapeBase + byte) is written back as that byte; a
// character the code page lacks, and any invalid UTF-8 byte, becomes "?".
void EncodeWithin(std::string_view utf8, std::size_t limit_bytes, IconvConverter* encoder, std::string& out);

// Appends exactly width_bytes bytes to out: the text as EncodeWithin writes it within the
// width, padded with blanks (a character that would cross the width is left out whole).
void EncodeFittedWith(std::string_view utf8, std::size_t width_bytes, IconvConverter* encoder,
                      std::string& out);

}  // namespace platform
