#pragma once
// Reads the survey lines of an --input file: one line per input line, fields USER
// START_NAME START_X START_Y END_NAME END_X END_Y (or the last six when USER comes from the
// command line).  CSV with RFC 4180 quotes when the first data line holds a comma, else
// fields separated by runs of blanks or tabs.  Blank lines and lines starting with "#" are
// skipped, as are a spreadsheet's "sep=," first line and a header (a first data line whose
// every field is a column name, InputHeader.h); any other first line is data.  CR LF and a
// UTF-8 byte-order mark are accepted.  A line of names only (START END, or USER START END)
// names known points, found later (RunLines.h).  Every bad line is reported, at most 20 of
// one kind and then their count; nothing is touched on disk here.
//
// One pass over the text; a line costs no heap allocation unless it is bad: names are kept
// as offsets into the text, which the result owns.  A UTF-8 input is parsed where it was
// read into memory (never a mapping of the file, which could change under the names kept),
// without a copy; only a quoted CSV field holding "" is copied (unescaped).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Options.h"
#include "driver/SurveyLine.h"
#include "platform/FileBuffer.h"
#include "platform/LargeMemory.h"

namespace basMain {

// The most bytes of input one run reads: offsets into the text are 32-bit, and the unescaped
// CSV fields come after the text.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 31;

// Part of SurveyInput's text.
struct TextSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct InputLine {
  std::uint32_t line_number = 0;  // physical line, from 1
  TextSpan user;
  TextSpan start_name;
  TextSpan end_name;
  // A line of names only (START END): the names are of known points, and the coordinates are
  // theirs once the names are found (RunLines.h).
  bool by_name = false;
  double start_northing_m = 0.0;
  double start_easting_m = 0.0;
  double end_northing_m = 0.0;
  double end_easting_m = 0.0;
};

// The lines of an input, a million of them in a large batch: in large pages.
using InputLines = platform::LargeVector<InputLine>;

class SurveyInput;

// Told of the input's good lines as they are parsed, a block at a time, on the parsing
// thread: to start work on them before the whole input is read (EarlyLines.h).
class ParsedLines {
 public:
  // Lines a block holds (but the last), about 300 KiB of them as LineInput.
  static constexpr std::size_t kBlockLines = 4096;
  virtual ~ParsedLines() = default;
  // Lines [begin, end) of input.lines() are read and will not change while the input is
  // parsed.
  virtual void Parsed(const SurveyInput& input, std::size_t begin, std::size_t end) = 0;
};

class SurveyInput {
 public:
  // The good lines in input order (all of them when errors is empty).
  const InputLines& lines() const { return lines_; }
  // One per bad line, "FILE:LINE: FIELD: what is wrong" (the driver puts "surveyline: "
  // before each); also "FILE: ..." for a file that holds no line at all.
  const std::vector<std::string>& errors() const { return errors_; }

  std::string_view Text(TextSpan span) const {
    const std::string_view all = All();
    if (span.offset >= all.size())
      return std::string_view(unescaped_).substr(span.offset - all.size(), span.length);
    return all.substr(span.offset, span.length);
  }
  // The line as ComputeSurveyLine takes it; the views live as long as this object.
  LineInput Line(const InputLine& line) const {
    return {command_line_user_ ? std::string_view(*command_line_user_) : Text(line.user),
            Text(line.start_name),
            line.start_northing_m,
            line.start_easting_m,
            Text(line.end_name),
            line.end_northing_m,
            line.end_easting_m};
  }
  // The lines, for the names of a line of names only to be put right once found.
  InputLines& lines() { return lines_; }
  // Keeps text with the input's, for a line to name it by a span.
  TextSpan AddText(std::string_view text) {
    const TextSpan span{static_cast<std::uint32_t>(All().size() + unescaped_.size()),
                        static_cast<std::uint32_t>(text.size())};
    unescaped_.append(text);
    return span;
  }
  const std::string& Label() const { return label_; }
  // "FILE:LINE", as messages about a line name it.
  std::string Where(const InputLine& line) const { return label_ + ":" + std::to_string(line.line_number); }

 private:
  friend SurveyInput ReadSurveyInput(std::span<const std::uint8_t>, std::string_view, InputEncoding,
                                     std::optional<std::string_view>, const PointForm&);
  friend SurveyInput ReadSurveyInput(platform::FileBuffer, std::string_view, InputEncoding,
                                     std::optional<std::string_view>, const PointForm&, ParsedLines*);
  friend void ParseSurveyInput(SurveyInput& input, InputEncoding encoding,
                               std::optional<std::string_view> user, const PointForm& form,
                               ParsedLines* parsed);

 public:
  // The text parsed: the file's own bytes after a byte-order mark, or text_; a span at or
  // past its end is of the unescaped fields.
  std::string_view All() const {
    if (!in_source_) return text_;
    const std::span<const std::uint8_t> bytes = source_.Bytes().subspan(source_skip_);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  // USER from the command line, if given.
  const std::optional<std::string>& CommandLineUser() const { return command_line_user_; }

 private:
  std::string label_;
  platform::FileBuffer source_;  // the file as read, when it is parsed in place
  std::size_t source_skip_ = 0;  // bytes of a byte-order mark
  bool in_source_ = false;
  std::string text_;       // else the text, decoded or copied (UTF-8)
  std::string unescaped_;  // quoted CSV fields that held "", unescaped; offsets past the text
  std::optional<std::string> command_line_user_;
  InputLines lines_;
  std::vector<std::string> errors_;
};

// bytes: the whole file (or standard input) as read; label: FILE as given, "-" for standard
// input; user: USER from the command line, if given (then every line has six fields);
// form: how the points are written (geographic ones are converted to plane X and Y here).
SurveyInput ReadSurveyInput(std::span<const std::uint8_t> bytes, std::string_view label,
                            InputEncoding encoding, std::optional<std::string_view> user,
                            const PointForm& form = {});
// The same for the bytes of a file as read, which the result keeps and parses in place;
// parsed (may be null) is told of the good lines as they are read.
SurveyInput ReadSurveyInput(platform::FileBuffer bytes, std::string_view label, InputEncoding encoding,
                            std::optional<std::string_view> user, const PointForm& form = {},
                            ParsedLines* parsed = nullptr);

}  // namespace basMain
