#include "common/MessageText.h"

namespace msgtext {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  text.reserve(pattern.size() + 16 * values.size());
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (c == '{' && at + 2 < pattern.size() && pattern[at + 2] == '}' && pattern[at + 1] >= '1' &&
        pattern[at + 1] <= '9') {
      const auto number = static_cast<std::size_t>(pattern[at + 1] - '0');
      if (number <= values.size()) {
        text.append(*(values.begin() + (number - 1)));
        at += 3;
        continue;
      }
    }
    text.push_back(c);
    ++at;
  }
  return text;
}

}  // namespace msgtext
