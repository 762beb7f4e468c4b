#pragma once
// Messages built from a pattern with numbered placeholders, so that a translation may put
// the values in another order than English does ("{2} の {1}").

#include <initializer_list>
#include <string>
#include <string_view>

namespace msgtext {

// pattern with each "{N}" (N a digit 1 to 9, at most values.size()) replaced by the N-th
// value; any other brace is kept as it is.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace msgtext
