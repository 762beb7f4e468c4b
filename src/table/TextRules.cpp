#include "table/TextRules.h"

namespace table {
namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string RightAlign(std::string_view text, std::size_t width_chars) {
  std::size_t chars = 0;
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    if (IsUtf8Continuation(text[at])) continue;
    if (chars == width_chars) break;  // text[at] starts the first character beyond the width
    ++chars;
  }
  if (chars < width_chars) return std::string(width_chars - chars, ' ').append(text);
  return std::string(text.substr(0, at));
}

}  // namespace table
