#include "driver/SurveyInput.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "common/ByteCount.h"
#include "common/MessageText.h"
#include "common/TextLines.h"
#include "driver/InputHeader.h"
#include "driver/LineColumns.h"
#include "driver/ShownText.h"
#include "platform/Cp932.h"
#include "platform/Translation.h"
#include "platform/Utf8.h"

namespace basMain {
namespace {

constexpr std::size_t kMaxFields = kLineColumnCount;
constexpr const auto& kColumns = kLineColumns;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of one line, found in place; fields past the twelfth are only counted (enough
// for a line of seven whose four coordinates were cut in two at a decimal comma).
constexpr std::size_t kKeptFields = kMaxFields + 5;
struct Fields {
  std::array<TextSpan, kKeptFields> span{};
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
        fields.problem = platform::Tr("a quoted field is not closed on its line");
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
        fields.problem = platform::Tr("text after the closing quote of a field");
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
                            InputEncoding encoding, std::optional<std::string_view> user,
                            const PointForm& form) {
  SurveyInput input;
  input.label_ = label;
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  raw = textlines::WithoutByteOrderMark(raw);
  if (encoding == InputEncoding::kCp932) {
    platform::DecodeCp932({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, input.text_);
  } else {
    input.text_.assign(raw);
  }
  ParseSurveyInput(input, encoding, user, form, nullptr);
  return input;
}

SurveyInput ReadSurveyInput(platform::FileBuffer bytes, std::string_view label, InputEncoding encoding,
                            std::optional<std::string_view> user, const PointForm& form,
                            ParsedLines* parsed) {
  if (encoding == InputEncoding::kCp932) return ReadSurveyInput(bytes.Bytes(), label, encoding, user, form);
  SurveyInput input;
  input.label_ = label;
  const std::string_view raw(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.size());
  input.source_skip_ =
      raw.starts_with(textlines::kUtf8ByteOrderMark) ? textlines::kUtf8ByteOrderMark.size() : 0;
  input.source_ = std::move(bytes);
  input.in_source_ = true;
  ParseSurveyInput(input, encoding, user, form, parsed);
  return input;
}

namespace {

// What a message reports, for the cap on messages: after kShownPerKind of one kind in one
// input, the rest are only counted, and one line at the end says how many.
enum class FaultKind : std::uint8_t { kLine, kFieldCount, kNumber, kText, kUser, kName };
constexpr std::size_t kFaultKinds = 6;
constexpr std::array<const char*, kFaultKinds> kFaultKindCounts = {
    platform::N_("{1}: {2} more lines with faulty line ends or quotes (not shown)"),
    platform::N_("{1}: {2} more lines with a wrong number of fields (not shown)"),
    platform::N_("{1}: {2} more lines with a coordinate that is no number (not shown)"),
    platform::N_("{1}: {2} more lines with text that is not UTF-8 (not shown)"),
    platform::N_("{1}: {2} more lines with a bad user name (not shown)"),
    platform::N_("{1}: {2} more lines with a bad point name (not shown)")};
// Enough to see what is wrong in a large file without a screenful per bad line.
constexpr std::size_t kShownPerKind = 20;

class FaultReport {
 public:
  FaultReport(std::string_view label, std::vector<std::string>& errors) : label_(label), errors_(errors) {}

  // "FILE:LINE: FIELD: what" (without FIELD when it is empty).
  void Add(FaultKind kind, std::uint32_t line_number, std::string_view field, std::string_view what) {
    const auto k = static_cast<std::size_t>(kind);
    if (++counts_[k] > kShownPerKind) return;
    std::string text = std::string(label_) + ":" + std::to_string(line_number) + ": ";
    if (!field.empty()) text.append(field).append(": ");
    errors_.push_back(text.append(what));
  }
  // True before the first message of the kind.
  bool First(FaultKind kind) const { return counts_[static_cast<std::size_t>(kind)] == 0; }
  // The counts of the messages left out.
  void Finish() {
    for (std::size_t k = 0; k < kFaultKinds; ++k) {
      if (counts_[k] <= kShownPerKind) continue;
      errors_.push_back(msgtext::Format(platform::Tr(kFaultKindCounts[k]),
                                        {label_, std::to_string(counts_[k] - kShownPerKind)}));
    }
  }

 private:
  std::string_view label_;
  std::vector<std::string>& errors_;
  std::array<std::size_t, kFaultKinds> counts_{};
};

// Coordinate columns of the seven: START_X, START_Y, END_X, END_Y.
bool IsCoordinateColumn(std::size_t column) {
  return column == 2 || column == 3 || column == 5 || column == 6;
}

bool IsNumber(std::string_view text) {
  double ignored = 0.0;
  return CoordinateProblem(text, ignored).ok();
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when the fields, with fields merge and merge + 1 taken as one (when merge is given),
// are a line of the columns from first_column on with a number in every coordinate column.
bool FitsColumns(std::span<const std::string_view> fields, std::size_t first_column,
                 std::optional<std::size_t> merge) {
  const std::size_t count = fields.size() - (merge ? 1 : 0);
  if (count != kMaxFields - first_column) return false;
  for (std::size_t j = 0, f = 0; j < count; ++j, ++f) {
    if (merge && f == *merge + 1) ++f;
    if (IsCoordinateColumn(j + first_column) && !IsNumber(fields[f])) return false;
  }
  return true;
}

// True when the fields are the columns from first_column on once numbers cut in two at a
// decimal comma ("-66636,019" read as two CSV fields) are joined again, at least one of them.
bool CutAtDecimalCommas(std::span<const std::string_view> fields, std::size_t first_column) {
  std::size_t f = 0;
  std::size_t joined = 0;
  for (std::size_t column = first_column; column < kMaxFields; ++column) {
    if (f >= fields.size()) return false;
    if (IsCoordinateColumn(column)) {
      if (!IsNumber(fields[f])) return false;
      if (f + 1 < fields.size() && AllDigits(fields[f + 1]) &&
          fields[f].find('.') == std::string_view::npos &&
          (column == kMaxFields - 1 || f + 2 < fields.size())) {
        ++f;
        ++joined;
      }
    }
    ++f;
  }
  return f == fields.size() && joined > 0;
}

// What to say of a line whose field count is not the one expected, when the fields tell
// why: a name holding a blank, semicolons, decimal commas.  Empty when they do not.
std::string FieldCountHint(std::span<const std::string_view> fields, std::string_view line, bool csv,
                           std::size_t first_column) {
  if (line.find(';') != std::string_view::npos) {
    return platform::Tr(
        "; the fields seem to be separated by semicolons: separate them by commas (CSV) or blanks, with a "
        "point "
        "as the decimal mark");
  }
  if (csv && CutAtDecimalCommas(fields, first_column)) {
    return platform::Tr(
        "; the numbers seem to have a comma as their decimal mark (-66636,019), which separates fields here: "
        "write a point (-66636.019)");
  }
  // Only when the line cannot be read as a good line followed by more fields.
  const std::size_t expected = kMaxFields - first_column;
  if (csv || (fields.size() > expected && FitsColumns(fields.first(expected), first_column, std::nullopt))) {
    return std::string();
  }
  for (const std::size_t name_column : {std::size_t{1}, std::size_t{4}}) {
    if (name_column < first_column) continue;
    const std::size_t merge = name_column - first_column;
    if (merge + 1 >= fields.size() || !FitsColumns(fields, first_column, merge)) continue;
    const std::string name = std::string(fields[merge]) + " " + std::string(fields[merge + 1]);
    return msgtext::Format(platform::Tr("; the point name {1} seems to hold a blank, which separates fields "
                                        "here: write the file as CSV (fields separated by commas) with the "
                                        "name in double quotes (...,{1},...), or leave the blank out"),
                           {ShownText(name)});
  }
  return std::string();
}

// What every line of one input is read with.
struct LineRules {
  InputEncoding encoding = InputEncoding::kUtf8;
  bool user_given = false;       // USER came from the command line: the lines have no USER column
  std::size_t first_column = 0;  // the column of field 0
  std::size_t expected = 0;      // the fields a line holds
  const PointForm* form = nullptr;
  std::string_view Column(std::size_t field) const { return kColumns[field + first_column]; }
};

// Text in another encoding comes first: it explains the rest of the line, a header included.
bool NamesAreText(const SurveyInput& input, const InputLine& line, const LineRules& rules,
                  std::uint32_t line_number, FaultReport& report) {
  if (rules.encoding != InputEncoding::kUtf8) return true;
  const std::array<std::pair<std::string_view, TextSpan>, 3> names = {
      {{"USER", line.user}, {"START_NAME", line.start_name}, {"END_NAME", line.end_name}}};
  for (const auto& [field, span] : names) {
    if ((field != "USER" || !rules.user_given) && !platform::utf8::IsWellFormed(input.Text(span))) {
      // A code page 932 file read as UTF-8 fails here, and is told so rather than said to
      // hold characters code page 932 cannot store.  The hint once: the file is in another
      // encoding, not each line.
      report.Add(
          FaultKind::kText, line_number, field,
          platform::Tr(report.First(FaultKind::kText)
                           ? platform::N_("is not UTF-8 text; for a file in code page 932 (as "
                                          "spreadsheets in Japan write CSV) give --input-encoding cp932")
                           : platform::N_("is not UTF-8 text")));
      return false;
    }
  }
  return true;
}

bool UserIsGood(const SurveyInput& input, const InputLine& line, const LineRules& rules,
                std::uint32_t line_number, FaultReport& report) {
  if (rules.user_given) return true;
  if (const platform::Status problem = UserProblem(input.Text(line.user)); !problem.ok()) {
    report.Add(FaultKind::kUser, line_number, "USER", problem.Message());
    return false;
  }
  return true;
}

// START END (or USER START END): a line that names known points.
void ReadNamesLine(SurveyInput& input, const Fields& fields, const LineRules& rules,
                   std::uint32_t line_number, FaultReport& report) {
  InputLine line;
  line.line_number = line_number;
  line.by_name = true;
  line.user = rules.user_given ? TextSpan{} : fields.span[0];
  line.start_name = fields.span[1 - rules.first_column];
  line.end_name = fields.span[2 - rules.first_column];
  if (NamesAreText(input, line, rules, line_number, report) &&
      UserIsGood(input, line, rules, line_number, report))
    input.lines().push_back(line);
}

// A line that gives both points' coordinates.
void ReadCoordinatesLine(SurveyInput& input, const Fields& fields, std::span<const std::string_view> views,
                         const LineRules& rules, std::uint32_t line_number, FaultReport& report) {
  const std::size_t first_column = rules.first_column;
  InputLine line;
  line.line_number = line_number;
  line.user = rules.user_given ? TextSpan{} : fields.span[0];
  line.start_name = fields.span[1 - first_column];
  line.end_name = fields.span[4 - first_column];
  double* const targets[4] = {&line.start_northing_m, &line.start_easting_m, &line.end_northing_m,
                              &line.end_easting_m};
  const std::array<std::size_t, 4> coordinates = {2 - first_column, 3 - first_column, 5 - first_column,
                                                  6 - first_column};
  bool good = NamesAreText(input, line, rules, line_number, report);
  for (std::size_t c = 0; c < coordinates.size() && good; c += 2) {
    if (auto problem = ReadPoint(*rules.form, views[coordinates[c]], views[coordinates[c + 1]], *targets[c],
                                 *targets[c + 1])) {
      report.Add(FaultKind::kNumber, line_number,
                 CoordinateColumn(*rules.form, c + (problem->second_field ? 1 : 0)),
                 problem->reason.Message());
      good = false;
    }
  }
  good = good && UserIsGood(input, line, rules, line_number, report);
  if (good) {
    if (const platform::Status problem = NameProblem(input.Text(line.start_name)); !problem.ok()) {
      report.Add(FaultKind::kName, line_number, "START_NAME", problem.Message());
      good = false;
    } else if (const platform::Status end_problem = NameProblem(input.Text(line.end_name));
               !end_problem.ok()) {
      report.Add(FaultKind::kName, line_number, "END_NAME", end_problem.Message());
      good = false;
    }
  }
  if (good) input.lines().push_back(line);
}

// A line of too few or too many fields, with what it seems to have meant.
void ReportFieldCount(const Fields& fields, std::span<const std::string_view> field_views,
                      std::string_view line_text, bool csv, const LineRules& rules, std::uint32_t line_number,
                      FaultReport& report) {
  const std::size_t expected = rules.expected;
  const std::string hint = FieldCountHint(field_views, line_text, csv, rules.first_column);
  if (rules.user_given && fields.count == kMaxFields &&
      (hint.empty() || FitsColumns(field_views, 0, std::nullopt))) {
    report.Add(FaultKind::kFieldCount, line_number, "USER",
               platform::Tr("USER is given on the command line, so a line holds 6 fields (START_NAME "
                            "START_X START_Y END_NAME END_X END_Y); this one holds 7") +
                   hint);
  } else if (fields.count < expected) {
    report.Add(FaultKind::kFieldCount, line_number, rules.Column(fields.count),
               msgtext::Format(platform::Tr("missing: the line holds {1} fields, {2} expected{3}"),
                               {std::to_string(fields.count), std::to_string(expected), hint}));
  } else {
    report.Add(FaultKind::kFieldCount, line_number, rules.Column(expected - 1),
               msgtext::Format(platform::Tr("followed by more fields: the line holds {1}, {2} expected{3}"),
                               {std::to_string(fields.count), std::to_string(expected), hint}));
  }
}

// What to do with a line before its fields are read.
enum class LineStart { kRead, kSkip, kStop };

// Blank and comment lines are skipped; a line holding a lone CR is reported and skipped; a
// spreadsheet's "sep=," line is skipped, one naming another separator reported and the
// reading stopped.
LineStart StartLine(std::string_view line_text, bool first_data_line, std::uint32_t line_number,
                    FaultReport& report) {
  std::size_t first = 0;
  while (first < line_text.size() && IsBlank(line_text[first])) ++first;
  if (first == line_text.size() || line_text[first] == '#') return LineStart::kSkip;
  // A CR that ends no line: the file's lines end in CR alone, and it reads as one line.
  if (line_text.find('\r') != std::string_view::npos) {
    report.Add(FaultKind::kLine, line_number, "",
               platform::Tr("the line holds a carriage return (CR) that no line feed follows: the file's "
                            "lines seem to end with CR alone; save it with LF or CR LF line ends"));
    return LineStart::kSkip;
  }
  // A spreadsheet's "sep=," names the separator; the line after it may be the header.
  if (char separator = 0; first_data_line && IsSeparatorLine(line_text, separator)) {
    if (separator == ',') return LineStart::kSkip;
    report.Add(FaultKind::kLine, line_number, "",
               msgtext::Format(platform::Tr("the fields are separated by {1}: separate them by commas (CSV) "
                                            "or blanks"),
                               {ShownText(std::string_view(&separator, 1))}));
    return LineStart::kStop;
  }
  return LineStart::kRead;
}

// One line that holds data: its fields split and read as a line of names or of coordinates,
// or what is wrong with it told.  The first data line may be a header, which is skipped.
// text is the whole input, which line_text lies in; quoted CSV fields that held "" go to
// unescaped.
void ReadDataLine(SurveyInput& input, std::string_view text, std::string& unescaped,
                  std::string_view line_text, bool csv, bool first_data_line, const LineRules& rules,
                  std::uint32_t line_number, FaultReport& report) {
  const auto begin = static_cast<std::size_t>(line_text.data() - text.data());
  const std::size_t end = begin + line_text.size();
  Fields fields;
  if (csv) {
    SplitCsv(text, begin, end, unescaped, fields);
  } else {
    SplitBlanks(text, begin, end, fields);
  }
  std::array<std::string_view, kKeptFields> views;
  const std::size_t kept = std::min(fields.count, views.size());
  for (std::size_t k = 0; k < kept; ++k) views[k] = input.Text(fields.span[k]);
  const std::span<const std::string_view> field_views(views.data(), kept);
  if (first_data_line && !fields.problem && fields.count == kept && IsHeaderLine(field_views)) return;
  constexpr std::size_t kCoordinateFields = 4;
  if (fields.problem) {
    report.Add(FaultKind::kLine, line_number,
               rules.Column(std::min(fields.problem_field, rules.expected - 1)), *fields.problem);
  } else if (fields.count == rules.expected - kCoordinateFields) {
    ReadNamesLine(input, fields, rules, line_number, report);
  } else if (fields.count != rules.expected) {
    ReportFieldCount(fields, field_views, line_text, csv, rules, line_number, report);
  } else {
    ReadCoordinatesLine(input, fields, views, rules, line_number, report);
  }
}

// One entry per line: counted first, as a vector grown by doubling would copy a million
// entries on the way.  No more than lines that could hold seven fields, so that a file of
// blank lines does not reserve far more than its own size.
void ReserveLines(SurveyInput& input, std::string_view text) {
  constexpr std::size_t kShortestLineBytes = 14;  // "u a 0 0 b 0 0" and its newline
  const std::size_t newlines = bytecount::Count(text, '\n');
  input.lines().reserve(std::min(newlines + 1, text.size() / kShortestLineBytes + 1));
}

}  // namespace

void ParseSurveyInput(SurveyInput& input, InputEncoding encoding, std::optional<std::string_view> user,
                      const PointForm& form, ParsedLines* parsed) {
  const std::string_view text = input.All();
  if (user) input.command_line_user_.emplace(*user);
  // A decoded code page 932 text can outgrow the bytes read: refused whole rather than read wrong.
  if (text.size() > kMaxInputBytes) {
    input.errors_.push_back(msgtext::Format(
        platform::Tr("{1}: larger than 2 GiB, the most one run reads; split it"), {input.label_}));
    return;
  }

  const LineRules rules{encoding, user.has_value(), user ? std::size_t{1} : 0,
                        user ? kMaxFields - 1 : kMaxFields, &form};
  FaultReport report(input.label_, input.errors_);
  ReserveLines(input, text);

  bool first_data_line = true;
  bool csv = false;
  std::size_t told = 0;  // lines told to parsed
  textlines::TextLines reader(text);
  for (std::string_view line_text; reader.Next(line_text);) {
    if (parsed != nullptr && input.lines_.size() - told >= ParsedLines::kBlockLines) {
      parsed->Parsed(input, told, input.lines_.size());
      told = input.lines_.size();
    }
    const std::uint32_t line_number = reader.Number();
    const LineStart start = StartLine(line_text, first_data_line, line_number, report);
    if (start == LineStart::kStop) break;
    if (start == LineStart::kSkip) continue;
    if (first_data_line) csv = line_text.find(',') != std::string_view::npos;
    ReadDataLine(input, text, input.unescaped_, line_text, csv, first_data_line, rules, line_number, report);
    first_data_line = false;
  }
  if (parsed != nullptr && told < input.lines_.size()) parsed->Parsed(input, told, input.lines_.size());
  report.Finish();
  if (input.lines_.empty() && input.errors_.empty()) {
    input.errors_.push_back(msgtext::Format(platform::Tr("{1}: holds no survey line"), {input.label_}));
  }
}

}  // namespace basMain
