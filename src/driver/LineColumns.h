#pragma once
// The seven columns of a survey line, in the order a command line and an input line give
// them: the names usage text, messages and headers use.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace basMain {

inline constexpr std::size_t kLineColumnCount = 7;
inline constexpr std::array<std::string_view, kLineColumnCount> kLineColumns = {
    "USER", "START_NAME", "START_X", "START_Y", "END_NAME", "END_X", "END_Y"};

// The names separated by blanks, as usage text shows them.
inline std::string LineColumnsText() {
  std::string text;
  for (const std::string_view name : kLineColumns) {
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text;
}

}  // namespace basMain
