#include "driver/SurveyInput.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "platform/Cp932.h"

namespace basMain {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxFields = 7;
constexpr std::array<std::string_view, kMaxFields> kColumns = {"USER",     "START_NAME", "START_X", "START_Y",
                                                               "END_NAME", "END_X",      "END_Y"};
// Offsets are 32-bit and the unescaped CSV fields come after the text: a bigger input is
// refused whole rather than read wrong.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).  A code page 932 file read as UTF-8 fails here, and must be told so rather than
// be said to hold characters code page 932 cannot store.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Sequence length and the lead byte's bits; C0, C1 and F5..FF never lead.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0) return false;
    std::uint32_t code = lead & (0x7Fu >> length);
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (byte & 0x3Fu);
    }
    constexpr std::uint32_t kFirstOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kFirstOfLength[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The fields of one line, found in place; fields past the last column are only counted.
struct Fields {
  std::array<TextSpan, kMaxFields + 1> span{};
  std::size_t count = 0;
  std::optional<std::string> problem;  // a CSV quoting fault
  std::size_t problem_field = 0;       // in which field
  void Add(std::size_t offset, std::size_t length) {
    if (count < span.size())
      span[count] = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)};
    ++count;
  }
};

void SplitBlanks(std::string_view text, std::size_t begin, std::size_t end, Fields& fields) {
  std::size_t i = begin;
  while (true) {
    while (i < end && IsBlank(text[i])) ++i;
    if (i == end) return;
    const std::size_t start = i;
    while (i < end && !IsBlank(text[i])) ++i;
    fields.Add(start, i - start);
  }
}

// RFC 4180 fields.  A quoted field stays where it is in the text unless it holds "", when
// it is unescaped into unescaped, whose offsets follow the text's.  Blanks around a field
// are not part of it.
void SplitCsv(std::string_view text, std::size_t begin, std::size_t end, std::string& unescaped,
              Fields& fields) {
  std::size_t i = begin;
  while (true) {
    while (i < end && IsBlank(text[i])) ++i;
    if (i < end && text[i] == '"') {
      const std::size_t start = ++i;
      bool closed = false;
      bool escapes = false;
      while (i < end) {
        if (text[i] == '"') {
          if (i + 1 < end && text[i + 1] == '"') {
            escapes = true;
            i += 2;
            continue;
          }
          closed = true;
          break;
        }
        ++i;
      }
      if (!closed) {
        fields.problem_field = fields.count;
        fields.problem = "a quoted field is not closed on its line";
        return;
      }
      if (escapes) {
        const std::size_t at = text.size() + unescaped.size();
        for (std::size_t k = start; k < i; ++k) {
          unescaped.push_back(text[k]);
          if (text[k] == '"') ++k;  // the second quote of ""
        }
        fields.Add(at, text.size() + unescaped.size() - at);
      } else {
        fields.Add(start, i - start);
      }
      ++i;  // the closing quote
      while (i < end && IsBlank(text[i])) ++i;
      if (i < end && text[i] != ',') {
        fields.problem_field = fields.count - 1;
        fields.problem = "text after the closing quote of a field";
        return;
      }
    } else {
      const std::size_t start = i;
      while (i < end && text[i] != ',') ++i;
      std::size_t last = i;
      while (last > start && IsBlank(text[last - 1])) --last;
      fields.Add(start, last - start);
    }
    if (i >= end) return;
    ++i;  // the comma; a comma at the end of the line leaves one empty field after it
    if (i == end) {
      fields.Add(i, 0);
      return;
    }
  }
}

}  // namespace

SurveyInput ReadSurveyInput(std::span<const std::uint8_t> bytes, std::string_view label,
                            InputEncoding encoding, std::optional<std::string_view> user) {
  SurveyInput input;
  input.label_ = label;
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (raw.starts_with(kUtf8ByteOrderMark)) raw.remove_prefix(kUtf8ByteOrderMark.size());
  if (encoding == InputEncoding::kCp932) {
    platform::DecodeCp932({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, input.text_);
  } else {
    input.text_.assign(raw);
  }
  ParseSurveyInput(input, encoding, user);
  return input;
}

SurveyInput ReadSurveyInput(platform::FileBuffer bytes, std::string_view label, InputEncoding encoding,
                            std::optional<std::string_view> user) {
  if (encoding == InputEncoding::kCp932) return ReadSurveyInput(bytes.Bytes(), label, encoding, user);
  SurveyInput input;
  input.label_ = label;
  const std::string_view raw(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.size());
  input.source_skip_ = raw.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
  input.source_ = std::move(bytes);
  input.in_source_ = true;
  ParseSurveyInput(input, encoding, user);
  return input;
}

void ParseSurveyInput(SurveyInput& input, InputEncoding encoding, std::optional<std::string_view> user) {
  const std::string_view text = input.All();
  if (user) input.command_line_user_.emplace(*user);
  if (text.size() > kMaxTextBytes) {
    input.errors_.push_back(input.label_ + ": the input is larger than 2 GiB; split it");
    return;
  }

  const std::size_t expected = user ? kMaxFields - 1 : kMaxFields;
  const std::size_t first_column = user ? 1 : 0;  // column of field 0
  const auto column = [&](std::size_t field) { return kColumns[field + first_column]; };
  const auto bad = [&](std::uint32_t line_number, std::string_view field, std::string_view what) {
    input.errors_.push_back(input.label_ + ":" + std::to_string(line_number) + ": " + std::string(field) +
                            ": " + std::string(what));
  };
  // One entry per line: counted first, as a vector grown by doubling would copy a million
  // entries on the way.  No more than lines that could hold seven fields, so that a file of
  // blank lines does not reserve far more than its own size.
  constexpr std::size_t kShortestLineBytes = 14;  // "u a 0 0 b 0 0" and its newline
  const auto newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  input.lines_.reserve(std::min(newlines + 1, text.size() / kShortestLineBytes + 1));

  bool first_data_line = true;
  bool csv = false;
  std::uint32_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++line_number;
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t next = end + 1;
    if (end > at && text[end - 1] == '\r') --end;
    std::size_t first = at;
    while (first < end && IsBlank(text[first])) ++first;
    if (first == end || text[first] == '#') {
      at = next;
      continue;
    }
    if (first_data_line)
      csv = std::string_view(text).substr(at, end - at).find(',') != std::string_view::npos;

    Fields fields;
    if (csv) {
      SplitCsv(text, at, end, input.unescaped_, fields);
    } else {
      SplitBlanks(text, at, end, fields);
    }
    at = next;
    const auto field_text = [&](std::size_t k) { return input.Text(fields.span[k]); };
    // Coordinate fields of the expected layout: START_X, START_Y, END_X, END_Y.
    const std::array<std::size_t, 4> coordinates = {2 - first_column, 3 - first_column, 5 - first_column,
                                                    6 - first_column};
    // START END (or USER START END): a line that names known points.
    const bool names_only = !fields.problem && fields.count == expected - coordinates.size();
    if (first_data_line && names_only) {
      first_data_line = false;
      bool header = true;
      for (std::size_t k = 0; k < fields.count; ++k)
        header = header && std::find(kColumns.begin(), kColumns.end(), field_text(k)) != kColumns.end();
      if (header) continue;
    }
    if (first_data_line) {
      first_data_line = false;
      bool any_number = false;
      for (const std::size_t k : coordinates) {
        double ignored = 0.0;
        if (k < std::min(fields.count, fields.span.size()) && !CoordinateProblem(field_text(k), ignored)) {
          any_number = true;
        }
      }
      if (!fields.problem && !any_number) continue;  // a header
    }
    if (fields.problem) {
      bad(line_number, column(std::min(fields.problem_field, expected - 1)), *fields.problem);
      continue;
    }
    if (names_only) {
      InputLine line;
      line.line_number = line_number;
      line.by_name = true;
      line.user = user ? TextSpan{} : fields.span[0];
      line.start_name = fields.span[1 - first_column];
      line.end_name = fields.span[2 - first_column];
      bool good = true;
      const std::array<std::pair<std::string_view, TextSpan>, 3> names = {
          {{"USER", line.user}, {"START_NAME", line.start_name}, {"END_NAME", line.end_name}}};
      for (const auto& [field, span] : names) {
        if (good && (field != "USER" || !user) && encoding == InputEncoding::kUtf8 &&
            !IsUtf8(input.Text(span))) {
          bad(line_number, field,
              "is not UTF-8 text; for a file in code page 932 give --input-encoding cp932");
          good = false;
        }
      }
      if (good && !user) {
        if (auto problem = UserProblem(input.Text(line.user))) {
          bad(line_number, "USER", *problem);
          good = false;
        }
      }
      if (good) input.lines_.push_back(line);
      continue;
    }
    if (fields.count != expected) {
      if (user && fields.count == kMaxFields) {
        bad(line_number, "USER",
            "USER is given on the command line, so a line holds 6 fields (START_NAME START_X START_Y "
            "END_NAME "
            "END_X END_Y); this one holds 7");
      } else if (fields.count < expected) {
        bad(line_number, column(fields.count),
            "missing: the line holds " + std::to_string(fields.count) + " fields, " +
                std::to_string(expected) + " expected");
      } else {
        bad(line_number, column(expected - 1),
            "followed by more fields: the line holds " + std::to_string(fields.count) + ", " +
                std::to_string(expected) + " expected");
      }
      continue;
    }

    InputLine line;
    line.line_number = line_number;
    line.user = user ? TextSpan{} : fields.span[0];
    line.start_name = fields.span[1 - first_column];
    line.end_name = fields.span[4 - first_column];
    double* const targets[4] = {&line.start_northing_m, &line.start_easting_m, &line.end_northing_m,
                                &line.end_easting_m};
    bool good = true;
    for (std::size_t c = 0; c < coordinates.size() && good; ++c) {
      if (auto problem = CoordinateProblem(field_text(coordinates[c]), *targets[c])) {
        bad(line_number, column(coordinates[c]), *problem);
        good = false;
      }
    }
    if (good && encoding == InputEncoding::kUtf8) {
      const std::array<std::pair<std::string_view, TextSpan>, 3> names = {
          {{"USER", line.user}, {"START_NAME", line.start_name}, {"END_NAME", line.end_name}}};
      for (const auto& [field, span] : names) {
        if (good && (field != "USER" || !user) && !IsUtf8(input.Text(span))) {
          bad(line_number, field,
              "is not UTF-8 text; for a file in code page 932 (as spreadsheets in Japan write CSV) give "
              "--input-encoding cp932");
          good = false;
        }
      }
    }
    if (good && !user) {
      if (auto problem = UserProblem(input.Text(line.user))) {
        bad(line_number, "USER", *problem);
        good = false;
      }
    }
    if (good) {
      if (auto problem = NameProblem(input.Text(line.start_name))) {
        bad(line_number, "START_NAME", *problem);
        good = false;
      } else if (auto end_problem = NameProblem(input.Text(line.end_name))) {
        bad(line_number, "END_NAME", *end_problem);
        good = false;
      }
    }
    if (good) input.lines_.push_back(line);
  }
  if (input.lines_.empty() && input.errors_.empty()) {
    input.errors_.push_back(input.label_ + ": holds no survey line");
  }
}

}  // namespace basMain
