#pragma once
// UTF-8 reading and writing one character at a time, for the code page converters: the C
// library's converter stops at the first byte it cannot take, and these find where the
// next character starts.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// One character of UTF-8 text: its code point and length in bytes; length 1 and valid
// false for a byte that does not start a well-formed sequence.
struct Char {
  char32_t code_point = 0;
  std::size_t length_bytes = 1;
  bool valid = false;
};

// The character starting at byte at of text (at < text.size()).  Overlong forms,
// surrogates and values beyond U+10FFFF are not characters.
Char Read(std::string_view text, std::size_t at);

// True when text is well-formed UTF-8: every character one Read finds valid.
bool IsWellFormed(std::string_view text);

// Appends the UTF-8 form of code_point (at most U+10FFFF) to out.
void Append(char32_t code_point, std::string& out);

// The UTF-16 code units of UTF-8 text, U+FFFD for each byte that starts no character (the
// form a Windows console shows).
std::u16string ToUtf16(std::string_view text);

}  // namespace platform::utf8
