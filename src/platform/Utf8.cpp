/*
 * Decodes and encodes UTF-8 one character at a time, with a whole-string check and a UTF-16
 * conversion built on top. Read accepts only the shortest form of each code point up to
 * kMaxCodePoint and refuses surrogates, returning an invalid Char for any other pattern or for a
 * sequence the string's end cuts short. IsWellFormed stops at the first invalid Read, and ToUtf16
 * writes U+FFFD in its place.
 */
#include "platform/Utf8.h"

#include <array>
#include <cstdint>

namespace platform::utf8 {

Char Read(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(at);
  if (first < 0x80) return {first, 1, true};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  // Lead bytes 110xxxxx, 1110xxxx and 11110xxx give lengths 2, 3 and 4; a continuation byte or
  // 11111xxx in the lead position is refused.
  if ((first & 0xE0) == 0xC0) {
    length = 2, code_point = first & 0x1F, minimum = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, code_point = first & 0x0F, minimum = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, code_point = first & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  // A sequence that would run past the end of text is refused before any of its bytes are read.
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {};
    code_point = code_point << 6 | (next & 0x3F);
  }
  // minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (code_point < minimum || code_point > kMaxCodePoint || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return {};
  return {code_point, length, true};
}

bool IsWellFormed(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<std::uint8_t>(text[at]) < 0x80) {  // ASCII, most of any input
      ++at;
      continue;
    }
    const Char next = Read(text, at);
    if (!next.valid) return false;
    at += next.length_bytes;
  }
  return true;
}

// Picks the length from the value's range: U+00E9 becomes C3 A9. The value itself is not checked.
void Append(char32_t code_point, std::string& out) {
  const char32_t c = code_point;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const std::array<char, 2> bytes = {static_cast<char>(0xC0 | (c >> 6)),
                                       static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes.data(), bytes.size());
  } else if (c < 0x10000) {
    const std::array<char, 3> bytes = {static_cast<char>(0xE0 | (c >> 12)),
                                       static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                       static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes.data(), bytes.size());
  } else {
    const std::array<char, 4> bytes = {
        static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes.data(), bytes.size());
  }
}

std::u16string ToUtf16(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  constexpr char32_t kFirstSupplementary = 0x10000;
  constexpr char16_t kHighSurrogate = 0xD800;
  constexpr char16_t kLowSurrogate = 0xDC00;
  constexpr unsigned kSurrogateBits = 10;
  constexpr char32_t kSurrogateMask = 0x3FF;
  std::u16string utf16;
  utf16.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Char c = Read(text, at);
    at += c.length_bytes;
    const char32_t code_point = c.valid ? c.code_point : kReplacement;
    if (code_point < kFirstSupplementary) {
      utf16.push_back(static_cast<char16_t>(code_point));
    } else {
      // Example: for U+1F600 the offset is 0xF600, so the high surrogate is 0xD800 + 0x3D = 0xD83D
      // and the low one is 0xDC00 + 0x200 = 0xDE00.
      const char32_t offset = code_point - kFirstSupplementary;
      utf16.push_back(static_cast<char16_t>(kHighSurrogate + (offset >> kSurrogateBits)));
      utf16.push_back(static_cast<char16_t>(kLowSurrogate + (offset & kSurrogateMask)));
    }
  }
  return utf16;
}

}  // namespace platform::utf8
