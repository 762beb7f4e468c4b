#pragma once
// The small text rules the table applies to keys and values: blanks trimmed, letter case
// folded (Latin letters only: every key the system uses is a plain ASCII name), and values
// right-aligned in a width counted in characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace table {

// Without leading and trailing blanks (U+0020 only; the ideographic space is kept).
std::string_view TrimBlanks(std::string_view text);
// Equal when the Latin letters a-z and A-Z are taken as the same; other characters exact.
bool EqualIgnoringCase(std::string_view a, std::string_view b);
// Right-aligned in width_chars characters: blanks on the left, or only the leftmost
// width_chars characters of a longer text.
std::string RightAlign(std::string_view text, std::size_t width_chars);

}  // namespace table
