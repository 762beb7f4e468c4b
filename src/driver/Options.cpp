#include "driver/Options.h"

#include <array>

namespace basMain {
namespace {

#ifndef SURVEYLINE_VERSION
#define SURVEYLINE_VERSION ""
#endif
// Until the project states its version, a build says 0.0.0 rather than nothing.
constexpr std::string_view kVersionSet = SURVEYLINE_VERSION;
const std::string kVersionText = "surveyline " + std::string(kVersionSet.empty() ? "0.0.0" : kVersionSet);

constexpr std::size_t kLineTokenCount = 7;
constexpr std::array<std::string_view, kLineTokenCount> kColumnNames = {
    "USER", "START_NAME", "START_X", "START_Y", "END_NAME", "END_X", "END_Y"};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Zone numbers as surveyors write them: digits only, 1 to 19.
std::optional<std::int32_t> ReadZone(std::string_view text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  std::int32_t zone = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    zone = zone * 10 + (c - '0');
  }
  if (zone < 1 || zone > 19) return std::nullopt;
  return zone;
}

std::optional<InputEncoding> ReadEncoding(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "utf-8" || lower == "utf8") return InputEncoding::kUtf8;
  if (lower == "cp932" || lower == "shift_jis" || lower == "sjis") return InputEncoding::kCp932;
  return std::nullopt;
}

class Parser {
 public:
  Parser(std::vector<std::string> tokens, bool one_argument)
      : tokens_(std::move(tokens)), one_argument_(one_argument) {}

  ParsedOptions Run() {
    std::size_t i = ReadOptions();
    if (print_ && json_) out_.errors.emplace_back("--print and --json cannot be used together: choose one");
    if (out_.options.help || out_.options.version) return std::move(out_);
    const std::span<const std::string> positional(tokens_.data() + i, tokens_.size() - i);
    if (!one_argument_) CheckBlanks(positional);
    if (out_.options.input) {
      ReadInputPositionals(positional);
    } else {
      ReadLine(positional);
    }
    return std::move(out_);
  }

 private:
  // Returns the index of the first positional token.
  std::size_t ReadOptions() {
    std::size_t i = 0;
    while (i < tokens_.size()) {
      const std::string& token = tokens_[i];
      if (token == "--") return i + 1;
      if (token.empty() || token.front() != '-') return i;
      ++i;
      const std::size_t equals = token.find('=');
      const std::string_view name = std::string_view(token).substr(0, equals);
      std::optional<std::string> inline_value;
      if (equals != std::string::npos && name.starts_with("--")) inline_value = token.substr(equals + 1);
      // Options that take a value read it from "--name=VALUE" or from the next token.
      const auto value = [&]() -> std::optional<std::string> {
        if (inline_value) return inline_value;
        if (i < tokens_.size()) return tokens_[i++];
        out_.errors.push_back(std::string(name) + " needs a value");
        return std::nullopt;
      };
      const auto no_value = [&] {
        if (inline_value) out_.errors.push_back(std::string(name) + " takes no value: " + Quoted(token));
      };
      Options& o = out_.options;
      if (name == "--zone") {
        if (const auto text = value()) {
          if (const auto zone = ReadZone(*text)) {
            o.zone = *zone;
          } else {
            out_.errors.push_back("zone must be 1 to 19: " + Quoted(*text));
          }
        }
      } else if (name == "--input") {
        if (const auto text = value()) {
          if (text->empty()) {
            out_.errors.emplace_back("--input needs a file name (or - for standard input)");
          } else {
            o.input = *text;
          }
        }
      } else if (name == "--input-encoding") {
        if (const auto text = value()) {
          if (const auto encoding = ReadEncoding(*text)) {
            o.input_encoding = *encoding;
          } else {
            out_.errors.push_back("input encoding must be utf-8 or cp932: " + Quoted(*text));
          }
        }
      } else if (name == "--data-dir") {
        if (const auto text = value()) {
          if (text->empty()) {
            out_.errors.emplace_back("--data-dir needs a folder name");
          } else {
            o.data_dir = *text;
          }
        }
      } else if (name == "--svg") {
        if (const auto text = value()) {
          if (text->empty()) {
            out_.errors.emplace_back("--svg needs a folder name");
          } else {
            o.svg_dir = *text;
          }
        }
      } else if (name == "--append") {
        no_value();
        o.append = true;
      } else if (name == "--print") {
        no_value();
        print_ = true;
        o.report = ReportFormat::kPrint;
      } else if (name == "--json") {
        no_value();
        json_ = true;
        o.report = ReportFormat::kJson;
      } else if (name == "-h" || name == "--help") {
        no_value();
        o.help = true;
      } else if (name == "--version") {
        no_value();
        o.version = true;
      } else {
        out_.errors.push_back("unknown option " + Quoted(token) +
                              " (a user name may not start with \"-\"; see surveyline --help)");
      }
    }
    return i;
  }

  // A blank inside one of several arguments shifts nothing here, but it would have shifted
  // every later token in a run that joined them: refuse it rather than guess.
  void CheckBlanks(std::span<const std::string> positional) {
    const bool with_input = out_.options.input.has_value();
    for (std::size_t k = 0; k < positional.size(); ++k) {
      if (positional[k].find(' ') == std::string::npos) continue;
      const std::string_view column = with_input            ? "USER"
                                      : k < kLineTokenCount ? kColumnNames[k]
                                                            : "argument";
      out_.errors.push_back(std::string(column) + " " + Quoted(positional[k]) +
                            " holds a blank: give each name and number as one argument without blanks "
                            "(names with blanks can be given in an --input file)");
    }
  }

  void ReadInputPositionals(std::span<const std::string> positional) {
    if (positional.size() > 1) {
      out_.errors.emplace_back(
          "--input reads the points from the file: give at most USER after it, not point names or "
          "coordinates");
      return;
    }
    if (positional.size() == 1) {
      if (auto problem = UserProblem(positional[0])) {
        out_.errors.push_back("USER: " + *problem);
        return;
      }
      out_.options.user = positional[0];
    }
  }

  void ReadLine(std::span<const std::string> positional) {
    if (!out_.errors.empty()) return;  // a wrong option may have taken a token of the line
    const std::vector<std::string> tokens(positional.begin(), positional.end());
    if (auto error = ParseCommandLine(tokens, out_.options.line)) {
      out_.errors.push_back(std::move(*error));
      return;
    }
    if (tokens.size() > kLineTokenCount) {
      std::string ignored;
      for (std::size_t k = kLineTokenCount; k < tokens.size(); ++k) {
        if (!ignored.empty()) ignored.push_back(' ');
        ignored += tokens[k];
      }
      out_.warnings.push_back("arguments after the seventh are ignored: " + Quoted(ignored));
    }
  }

  std::vector<std::string> tokens_;
  bool one_argument_;
  bool print_ = false;
  bool json_ = false;
  ParsedOptions out_;
};

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> args) {
  if (args.size() == 1 && args[0].find(' ') != std::string::npos) {
    return Parser(SplitTokens(args[0]), true).Run();
  }
  return Parser(std::vector<std::string>(args.begin(), args.end()), false).Run();
}

std::string_view VersionText() { return kVersionText; }

const std::string_view kUsageText =
    "usage: surveyline [OPTION]... USER START_NAME START_X START_Y END_NAME END_X END_Y\n"
    "       surveyline [OPTION]... --input FILE [USER]\n"
    "Try 'surveyline --help' for the options.\n";

const std::string_view kHelpText =
    "usage: surveyline [OPTION]... USER START_NAME START_X START_Y END_NAME END_X END_Y\n"
    "       surveyline [OPTION]... --input FILE [USER]\n"
    "\n"
    "Records survey lines in the layer kobrant (.shp, .shx, .dbf) of the work folder USER\n"
    "in the data folder: the program's own folder when it has the template NewData beside\n"
    "it, else $XDG_DATA_HOME/surveyline (~/.local/share/surveyline); --data-dir DIR or\n"
    "SURVEYLINE_DATA_DIR chooses another.  X is the plane northing and Y the plane easting\n"
    "in metres.\n"
    "\n"
    "A plain run REPLACES the layer: the work folder's kobrant is first replaced by the empty\n"
    "template, so it holds only the lines of this run.  Use --append to keep what it holds.\n"
    "\n"
    "Options (before USER; '--' ends them):\n"
    "  --zone N, --zone=N     plane rectangular zone 1 to 19 (default 7, zone VII)\n"
    "                           surveyline --zone 9 a T1 -35925.123 -6245.456 T2 -36016.981 -5871.355\n"
    "  --input FILE           one line per input line: USER START_NAME START_X START_Y END_NAME\n"
    "                         END_X END_Y (or the last six with USER on the command line);\n"
    "                         CSV when the first line holds a comma, else blank-separated;\n"
    "                         '-' reads standard input\n"
    "                           surveyline --input traverse.csv\n"
    "                           surveyline --input - a < legs.txt\n"
    "  --input-encoding ENC   utf-8 (default) or cp932, as spreadsheets in Japan write CSV\n"
    "                           surveyline --input-encoding cp932 --input legs.csv a\n"
    "  --append               add to the layer already in the work folder (numbers go on)\n"
    "                           surveyline --append a 4B242 -66645.173 -37534.481 4B243 -66650.2 -37480.1\n"
    "  --print                print each line's results (latitude/longitude, scale factors,\n"
    "                         direction angles, distances, the layer written)\n"
    "                           surveyline --print a 4B241 -66636.019 -37586.362 4B242 -66645.173 "
    "-37534.481\n"
    "  --json                 print each line's results as one JSON object (JSON Lines)\n"
    "                           surveyline --json --input legs.csv a\n"
    "  --data-dir DIR         the data folder: holds the work folders (created when missing)\n"
    "                           surveyline --data-dir /srv/survey a T1 1 2 T2 3 4\n"
    "  --svg DIR              after storing, draw each user's layer as a map picture\n"
    "                         DIR/USER.svg (lines, point names, side lengths, grid, scale)\n"
    "                           surveyline --svg pictures --input traverse.csv\n"
    "  -h, --help             show this help\n"
    "                           surveyline --help\n"
    "  --version              show the version\n"
    "                           surveyline --version\n"
    "\n"
    "Exit status: 0 stored; 1 not stored (standard error says why); 2 bad command line or input.\n";

}  // namespace basMain
