/*
 * Splits a line of text into fields and picks out a file's data lines, each numbered by the line
 * reader. In CSV mode a field either opens with a quote and runs to its closing quote, with
 * doubled quotes kept as one, or runs to the next comma and loses its surrounding blanks;
 * otherwise fields are the runs of non-blank characters.
 */
#include "driver/TextFields.h"

#include <cstdint>

#include "common/TextLines.h"
#include "platform/Translation.h"

namespace basMain {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

platform::Status SplitTextFields(std::string_view line, bool csv, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t i = 0;
  const std::size_t end = line.size();
  if (!csv) {
    while (true) {
      while (i < end && IsBlank(line[i])) ++i;
      // A line of blanks only yields no fields here.
      if (i == end) return {};
      const std::size_t start = i;
      while (i < end && !IsBlank(line[i])) ++i;
      fields.emplace_back(line.substr(start, i - start));
    }
  }
  // In CSV mode an empty line still yields one empty field, since the unquoted branch always
  // pushes one before the end check.
  while (true) {
    while (i < end && IsBlank(line[i])) ++i;
    if (i < end && line[i] == '"') {
      std::string field;
      bool closed = false;
      for (++i; i < end; ++i) {
        if (line[i] != '"') {
          field.push_back(line[i]);
        } else if (i + 1 < end && line[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          closed = true;
          break;
        }
      }
      if (!closed) return platform::Status::Failure(platform::Tr("a quoted field is not closed on its line"));
      ++i;  // the closing quote
      while (i < end && IsBlank(line[i])) ++i;
      // Only blanks may follow the closing quote before the comma or the line end.
      if (i < end && line[i] != ',')
        return platform::Status::Failure(platform::Tr("text after the closing quote of a field"));
      fields.push_back(std::move(field));
    } else {
      const std::size_t start = i;
      while (i < end && line[i] != ',') ++i;
      fields.emplace_back(Trimmed(line.substr(start, i - start)));
    }
    if (i >= end) return {};
    ++i;  // the comma; one at the end of the line leaves an empty field after it
    if (i == end) {
      fields.emplace_back();
      return {};
    }
  }
}

std::vector<TextLine> DataLines(std::string_view text) {
  std::vector<TextLine> lines;
  textlines::TextLines reader(textlines::WithoutByteOrderMark(text));
  for (std::string_view line; reader.Next(line);) {
    const std::string_view trimmed = Trimmed(line);
    // The trimmed text only decides the skip; the kept line keeps its blanks.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    lines.push_back({reader.Number(), line});
  }
  return lines;
}

}  // namespace basMain
