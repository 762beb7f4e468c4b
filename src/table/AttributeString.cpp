#include "table/AttributeString.h"

#include <algorithm>

namespace table {

std::vector<AttributeItem> SplitAttributeString(std::string_view text) {
  constexpr char kItemSeparator = '\t';
  constexpr char kKeyValueSeparator = '=';
  std::vector<AttributeItem> items;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    std::size_t end = text.find(kItemSeparator, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    if (std::count(item.begin(), item.end(), kKeyValueSeparator) == 1) {
      const std::size_t equals = item.find(kKeyValueSeparator);
      items.push_back({item.substr(0, equals), item.substr(equals + 1)});
    }
    start = end + 1;
  }
  return items;
}

}  // namespace table
