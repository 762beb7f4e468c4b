#include "driver/Options.h"

#include <array>

#include "common/MessageText.h"
#include "driver/LineColumns.h"
#include "driver/ShownText.h"
#include "platform/Translation.h"
#include "survey/AreaOfUse.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

#ifndef SURVEYLINE_VERSION
#define SURVEYLINE_VERSION ""
#endif
// Until the project states its version, a build says 0.0.0 rather than nothing.
constexpr std::string_view kVersionSet = SURVEYLINE_VERSION;
const std::string kVersionText = "surveyline " + std::string(kVersionSet.empty() ? "0.0.0" : kVersionSet);

constexpr std::size_t kLineTokenCount = kLineColumnCount;
constexpr const auto& kColumnNames = kLineColumns;

std::string Quoted(std::string_view text) { return ShownText(text, '\''); }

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
  Parser(std::vector<std::string> tokens, bool one_argument, std::optional<std::string_view> zone_variable)
      : tokens_(std::move(tokens)), one_argument_(one_argument), zone_variable_(zone_variable) {}

  ParsedOptions Run() {
    std::size_t i = ReadOptions(0);
    // The operands: the seven of a line, or USER after --input.  After the last of them a
    // token that looks like an option is one (or an unknown one), never a word to ignore:
    // "--append" or "--zone 9" typed after the line must not be dropped with a warning.
    const std::size_t operand_count = out_.options.input ? 1 : kLineTokenCount;
    std::vector<std::string> positional;
    for (; i < tokens_.size() && positional.size() < operand_count; ++i) positional.push_back(tokens_[i]);
    bool options_ended = false;  // by a "--" after the operands: the rest are words
    while (i < tokens_.size()) {
      if (tokens_[i] == "--") options_ended = true;
      if (!options_ended && LooksLikeOption(tokens_[i])) {
        after_operands_ = true;
        i = ReadOption(i);
      } else {
        positional.push_back(tokens_[i++]);
      }
    }
    // The variable counts only when no --zone was given, wherever on the line it stood.
    if (!zone_given_ && zone_variable_ && !zone_variable_->empty()) {
      if (const auto zone = ReadZone(*zone_variable_)) {
        out_.options.zone = *zone;
      } else {
        out_.errors.push_back(
            Format(Tr("{1} must be 1 to 19: {2} (it sets the zone when --zone is not given)"),
                   {kZoneVariable, Quoted(*zone_variable_)}));
      }
    }
    if (print_ && json_)
      out_.errors.emplace_back(Tr("--print and --json cannot be used together: choose one"));
    if (out_.options.quiet && out_.options.verbose) {
      out_.errors.emplace_back(Tr("--quiet and --verbose cannot be used together: choose one"));
    }
    if (out_.options.help || out_.options.version) return std::move(out_);
    if (!one_argument_) CheckBlanks(positional);
    if (out_.options.input) {
      ReadInputPositionals(positional);
    } else if (NamesThePoints(out_.options.sources, false, positional.size())) {
      if (const platform::Status error =
              ReadNamedPositionals(positional, out_.options.sources, out_.options.user);
          !error.ok())
        out_.errors.push_back(error.Message());
    } else {
      ReadLine(positional);
    }
    if (out_.errors.empty()) {
      for (std::string& problem : SourceProblems(out_.options)) out_.errors.push_back(std::move(problem));
    }
    return std::move(out_);
  }

 private:
  // "-X..." or "--X..." with X a letter; a negative coordinate or a point name such as
  // "-1" or "--" is not.
  static bool LooksLikeOption(std::string_view token) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (token.size() < 2 || token[0] != '-') return false;
    if (letter(token[1])) return true;
    return token.size() >= 3 && token[1] == '-' && letter(token[2]);
  }

  // Reads options from index i on; returns the index of the first positional token.
  std::size_t ReadOptions(std::size_t i) {
    while (i < tokens_.size()) {
      const std::string& token = tokens_[i];
      if (token == "--") return i + 1;
      if (token.empty() || token.front() != '-') return i;
      i = ReadOption(i);
    }
    return i;
  }

  // One option token as read: its name and the value written after "=" (only for "--name=");
  // next is the index after the option and any value it has taken.
  struct OptionAt {
    const std::string& token;
    std::string_view name;
    std::optional<std::string> inline_value;
    std::size_t next = 0;
  };

  // Reads the option at index i (and its value); returns the index after them.
  std::size_t ReadOption(std::size_t i) {
    const std::string& token = tokens_[i];
    const std::size_t equals = token.find('=');
    OptionAt at{token, std::string_view(token).substr(0, equals), std::nullopt, i + 1};
    if (equals != std::string::npos && at.name.starts_with("--")) at.inline_value = token.substr(equals + 1);
    if (!ReadValueOption(at) && !ReadFlag(at) && !ReadSourceOption(at)) {
      out_.errors.push_back(
          Format(Tr(after_operands_ ? N_("unknown option {1} (see surveyline --help)")
                                    : N_("unknown option {1} (a user name may not start with \"-\"; see "
                                         "surveyline --help)")),
                 {Quoted(token)}));
    }
    return at.next;
  }

  // An option's value, from "--name=VALUE" or from the next token; nullopt (told) when there
  // is none.
  std::optional<std::string> Value(OptionAt& at) {
    if (at.inline_value) return at.inline_value;
    if (at.next < tokens_.size()) return tokens_[at.next++];
    out_.errors.push_back(Format(Tr("{1} needs a value"), {at.name}));
    return std::nullopt;
  }

  void NoValue(const OptionAt& at) {
    if (at.inline_value)
      out_.errors.push_back(Format(Tr("{1} takes no value: {2}"), {at.name, Quoted(at.token)}));
  }

  // A file or folder option's value, refused (with words) when empty.
  void ReadPath(OptionAt& at, std::optional<std::string>& into, const char* when_empty) {
    if (const auto text = Value(at)) {
      if (text->empty()) {
        out_.errors.emplace_back(Tr(when_empty));
      } else {
        into = *text;
      }
    }
  }

  // The options of the run that take a value; false when at is none of them.
  bool ReadValueOption(OptionAt& at) {
    Options& o = out_.options;
    if (at.name == "--zone") {
      zone_given_ = true;
      if (const auto text = Value(at)) {
        if (const auto zone = ReadZone(*text)) {
          o.zone = *zone;
        } else {
          out_.errors.push_back(Format(Tr("zone must be 1 to 19: {1}"), {Quoted(*text)}));
        }
      }
    } else if (at.name == "--input") {
      ReadPath(at, o.input, N_("--input needs a file name (or - for standard input)"));
    } else if (at.name == "--input-encoding") {
      if (const auto text = Value(at)) {
        if (const auto encoding = ReadEncoding(*text)) {
          o.input_encoding = *encoding;
        } else {
          out_.errors.push_back(Format(Tr("input encoding must be utf-8 or cp932: {1}"), {Quoted(*text)}));
        }
      }
    } else if (at.name == "--data-dir") {
      ReadPath(at, o.data_dir, N_("--data-dir needs a folder name"));
    } else if (at.name == "--svg") {
      ReadPath(at, o.svg_dir, N_("--svg needs a folder name"));
    } else {
      return false;
    }
    return true;
  }

  // The options that take no value (--progress only an inline one); false when at is none of
  // them.
  bool ReadFlag(const OptionAt& at) {
    Options& o = out_.options;
    const std::string_view name = at.name;
    if (name == "--progress") {
      // The value is optional, so it is only ever the inline one: "--progress json" keeps
      // "json" an operand.
      if (!at.inline_value) {
        o.progress = ProgressMode::kOn;
      } else if (*at.inline_value == "json") {
        o.progress = ProgressMode::kJson;
      } else {
        out_.errors.push_back(Format(Tr("--progress takes no value but json: {1}"), {Quoted(at.token)}));
      }
      return true;
    }
    bool* const flag = name == "--geographic"                ? &o.geographic
                       : name == "--append"                  ? &o.append
                       : name == "--print"                   ? &print_
                       : name == "--json"                    ? &json_
                       : name == "-q" || name == "--quiet"   ? &o.quiet
                       : name == "-v" || name == "--verbose" ? &o.verbose
                       : name == "-h" || name == "--help"    ? &o.help
                       : name == "--version"                 ? &o.version
                                                             : nullptr;
    if (flag == nullptr && name != "--no-progress") return false;
    NoValue(at);
    if (flag != nullptr) *flag = true;
    if (name == "--print") o.report = ReportFormat::kPrint;
    if (name == "--json") o.report = ReportFormat::kJson;
    if (name == "--no-progress") o.progress = ProgressMode::kOff;
    return true;
  }

  // The options that give lines by point name (LineSources.h); false when at is none of them.
  bool ReadSourceOption(OptionAt& at) {
    const SourceOption kind = FindSourceOption(at.name);
    if (kind == SourceOption::kNone) return false;
    std::optional<std::string> text;
    if (kind == SourceOption::kTakesValue) {
      text = Value(at);
    } else {
      NoValue(at);
    }
    if (const platform::Status error = ApplySourceOption(at.name, text, out_.options.sources); !error.ok())
      out_.errors.push_back(error.Message());
    return true;
  }

  // A blank inside one of several arguments shifts nothing here, but it would have shifted
  // every later token in a run that joined them: refuse it rather than guess.
  void CheckBlanks(std::span<const std::string> positional) {
    const bool with_input = out_.options.input.has_value();
    for (std::size_t k = 0; k < positional.size(); ++k) {
      if (positional[k].find(' ') == std::string::npos) continue;
      const std::string_view column = with_input            ? "USER"
                                      : k < kLineTokenCount ? kColumnNames[k]
                                                            : Tr("argument");
      out_.errors.push_back(
          Format(Tr("{1} {2} holds a blank: give each name and number as one argument without "
                    "blanks (names with blanks can be given in an --input file)"),
                 {column, Quoted(positional[k])}));
    }
  }

  void ReadInputPositionals(std::span<const std::string> positional) {
    if (positional.size() > 1) {
      out_.errors.emplace_back(
          Tr("--input reads the points from the file: give at most USER after it, not point names or "
             "coordinates"));
      return;
    }
    if (positional.size() == 1) {
      if (const platform::Status problem = UserProblem(positional[0]); !problem.ok()) {
        out_.errors.push_back(Format(Tr("USER: {1}"), {problem.Message()}));
        return;
      }
      out_.options.user = positional[0];
    }
  }

  void ReadLine(std::span<const std::string> positional) {
    if (!out_.errors.empty()) return;  // a wrong option may have taken a token of the line
    const std::vector<std::string> tokens(positional.begin(), positional.end());
    if (const platform::Status error = ParseCommandLine(
            tokens, out_.options.line, PointForm{out_.options.geographic, out_.options.zone});
        !error.ok()) {
      out_.errors.push_back(error.Message());
      return;
    }
    if (tokens.size() > kLineTokenCount) {
      std::string ignored;
      for (std::size_t k = kLineTokenCount; k < tokens.size(); ++k) {
        if (!ignored.empty()) ignored.push_back(' ');
        ignored += tokens[k];
      }
      out_.warnings.push_back(Format(Tr("arguments after the seventh are ignored: {1}"), {Quoted(ignored)}));
    }
  }

  std::vector<std::string> tokens_;
  bool one_argument_;
  std::optional<std::string_view> zone_variable_;
  bool zone_given_ = false;
  bool print_ = false;
  bool json_ = false;
  bool after_operands_ = false;  // reading options after the last operand
  ParsedOptions out_;
};

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> args, std::optional<std::string_view> zone_variable) {
  if (args.size() == 1 && args[0].find(' ') != std::string::npos) {
    return Parser(SplitTokens(args[0]), true, zone_variable).Run();
  }
  return Parser(std::vector<std::string>(args.begin(), args.end()), false, zone_variable).Run();
}

std::string_view VersionText() { return kVersionText; }

namespace {

// The three forms of a command line, shown by --help and after a bad command line.
constexpr const char* kUsageLines =
    N_("usage: surveyline [OPTION]... USER START_NAME START_X START_Y END_NAME END_X END_Y\n"
       "       surveyline [OPTION]... --input FILE [USER]\n"
       "       surveyline [OPTION]... --points FILE... USER [START END]\n");

constexpr const char* kHelpIntro =
    N_("Records survey lines in the layer kobrant (.shp, .shx, .dbf) of the work folder USER\n"
       "in the data folder: the program's own folder when it has the template NewData beside\n"
       "it, else $XDG_DATA_HOME/surveyline (~/.local/share/surveyline); --data-dir DIR or\n"
       "SURVEYLINE_DATA_DIR chooses another.  X is the plane northing and Y the plane easting\n"
       "in metres; with --geographic the points are JGD2011 latitude then longitude instead.\n"
       "\n"
       "A plain run REPLACES the layer: the work folder's kobrant is first replaced by the empty\n"
       "template, so it holds only the lines of this run.  Use --append to keep what it holds.\n");

constexpr const char* kHelpOptions = N_(
    "Options (before USER; '--' ends them; after the last operand -X... and --X... are\n"
    "options again):\n"
    "  --zone N, --zone=N     plane rectangular zone 1 to 19 (default SURVEYLINE_ZONE when set,\n"
    "                         else {1}, zone {2})\n"
    "                           surveyline --zone 9 a T1 -35925.123 -6245.456 T2 -36016.981 -5871.355\n"
    "  --geographic           points are latitude then longitude (JGD2011), converted to the\n"
    "                         zone's X and Y: decimal degrees, 35°23'55.1575\", 35度23分55.1575秒,\n"
    "                         35d23m55.1575s, 35:23:55.1575 or packed 352355.1575\n"
    "                           surveyline --geographic a P1 35.3986548609 136.7528766 P2 35.398574 "
    "136.753448\n"
    "  --input FILE           one line per input line: USER START_NAME START_X START_Y END_NAME\n"
    "                         END_X END_Y (or the last six with USER on the command line);\n"
    "                         CSV when the first line holds a comma, else blank-separated;\n"
    "                         '-' reads standard input; a FIFO or <(cmd) is read as it comes.\n"
    "                         A first line is a header only when every field is one of\n"
    "                         USER START_NAME START_X START_Y END_NAME END_X END_Y\n"
    "                         FROM TO START END X Y X1 Y1 X2 Y2 SX SY EX EY\n"
    "                         START_LAT START_LON END_LAT END_LON LAT LON LATITUDE LONGITUDE\n"
    "                         利用者 ユーザー ユーザ 始点 始点名 始点X 始点Y\n"
    "                         終点 終点名 終点X 終点Y X座標 Y座標\n"
    "                         緯度 経度 始点緯度 始点経度 終点緯度 終点経度\n"
    "                         (any case); a spreadsheet's sep=, line is skipped\n"
    "                           surveyline --input traverse.csv\n"
    "                           surveyline --input - a < legs.txt\n"
    "  --input-encoding ENC   utf-8 (default) or cp932, as spreadsheets in Japan write CSV\n"
    "                           surveyline --input-encoding cp932 --input legs.csv a\n"
    "  --points FILE          known points (repeatable; '-' standard input): a SIMA file (.sim,\n"
    "                         or first record G00, Z00 or A00; A01 points, D00..D99 parcels)\n"
    "                         or a point list NAME,X,Y[,H]; lines may then name their points\n"
    "                         by number or name: USER START END on the command line, START END\n"
    "                         or USER START END in --input\n"
    "                           surveyline --points job.sim a T1 T2\n"
    "                           surveyline --points job.sim --input legs.csv a\n"
    "  --points-encoding ENC  utf-8 or cp932 (default: cp932 for SIMA, utf-8 for point lists)\n"
    "                           surveyline --points-encoding utf-8 --points job.sim a 1 2\n"
    "  --route N1,N2,...      the legs of a traverse between known points (repeatable);\n"
    "                         closed when the last point is the first\n"
    "                           surveyline --points job.sim --route T1,T2,T3,T4,T1 a\n"
    "  --route-file FILE      one route a line, names separated by commas or blanks\n"
    "                           surveyline --points job.sim --route-file routes.txt a\n"
    "  --blocks               the sides of every SIMA parcel (D00..D99), closing side included\n"
    "                           surveyline --points job.sim --blocks a\n"
    "                         Lines go in this order: command line, --input, each --route,\n"
    "                         --route-file, --blocks.\n"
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
    "  -q, --quiet            no warnings (errors, and the messages of the layer's edit\n"
    "                         session and of the conversion, still show)\n"
    "                           surveyline -q --input legs.csv a\n"
    "  -v, --verbose          a line for each step: data folder, template, lock, recovery,\n"
    "                         files committed, time taken\n"
    "                           surveyline -v a 4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481\n"
    "  --progress             show the progress (lines computed, written, percent, rate) on\n"
    "                         standard error even where it is no terminal; on a terminal a run\n"
    "                         of more than about a second shows it unasked\n"
    "                           surveyline --progress --input legs.csv a 2> progress.log\n"
    "  --progress=json        the progress as one JSON object a line on standard error, for a\n"
    "                         program that runs this one\n"
    "                           surveyline --progress=json --json --input - a\n"
    "  --no-progress          never show the progress\n"
    "                           surveyline --no-progress --input legs.csv a\n"
    "  -h, --help             show this help\n"
    "                           surveyline --help\n"
    "  --version              show the version\n"
    "                           surveyline --version\n");

constexpr const char* kHelpEnd =
    N_("Environment: SURVEYLINE_ZONE sets the zone when --zone is not given; SURVEYLINE_DATA_DIR\n"
       "the data folder when --data-dir is not given.\n"
       "\n"
       "Exit status: 0 stored; 1 not stored (standard error says why); 2 bad command line or input.\n");

}  // namespace

std::string UsageText() {
  return std::string(Tr(kUsageLines)) + Tr("Try 'surveyline --help' for the options.\n");
}

std::string HelpText() {
  // The default zone comes from the constant, so the text cannot name another.
  const std::string options =
      Format(Tr(kHelpOptions), {std::to_string(kDefaultZone), survey::ZoneNumeral(kDefaultZone)});
  return std::string(Tr(kUsageLines)) + "\n" + Tr(kHelpIntro) + "\n" + options + "\n" + Tr(kHelpEnd);
}

}  // namespace basMain
