#pragma once
// The attribute string: "key=value" items separated by tabs, naming table fields and their
// values.  Only items with exactly one "=" are used; the rest are ignored whole.

#include <string_view>
#include <vector>

namespace table {

struct AttributeItem {
  std::string_view key;    // as written, blanks included
  std::string_view value;  // may be empty
};

// The usable items of text, left to right (views into text).
std::vector<AttributeItem> SplitAttributeString(std::string_view text);

}  // namespace table
