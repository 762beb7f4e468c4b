#pragma once
// Splits one line of a point list or a route file into its fields, by the rules of the
// input: CSV with RFC 4180 quotes (blanks around a field are not part of it), or fields
// separated by runs of blanks or tabs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace basMain {

// The fields of line (without its line end) into fields; returns what is wrong with the
// quoting (fields then hold those before the fault), or success, which allocates nothing.
[[nodiscard]] platform::Status SplitTextFields(std::string_view line, bool csv,
                                               std::vector<std::string>& fields);

// A line of a text file, as the readers of point lists and route files walk one: numbered
// from 1, without its CR LF or LF; skipped are blank lines and lines starting with "#".
struct TextLine {
  std::uint32_t number = 0;
  std::string_view text;
};
// Every line of text worth reading, after a UTF-8 byte-order mark.
std::vector<TextLine> DataLines(std::string_view text);

}  // namespace basMain
