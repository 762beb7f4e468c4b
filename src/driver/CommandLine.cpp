#include "driver/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/MessageText.h"
#include "common/NumberText.h"
#include "driver/LineColumns.h"
#include "driver/ShownText.h"
#include "edit/LayerNames.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/PortableName.h"
#include "platform/Translation.h"
#include "platform/Utf8.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

constexpr std::size_t kTokenCount = kLineColumnCount;

// The user's lock file is USER + edit::kLockExtension; it is the longest name a user gives
// the file system (the work folder is USER itself).
constexpr std::size_t kMaxUserNameBytes = platform::kMaxEntryNameBytes - edit::kLockExtension.size();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

constexpr char32_t kByteOrderMark = 0xFEFF;
// Code page 932's first bytes of a two-byte character.
constexpr unsigned kLeadFirst1 = 0x81, kLeadLast1 = 0x9F, kLeadFirst2 = 0xE0, kLeadLast2 = 0xFC;
// Full-width digits U+FF10..U+FF19 in UTF-8: EF BC 90..99.
constexpr std::string_view kFullWidthDigitPrefix = "\xEF\xBC";

bool IsCp932LeadByte(unsigned byte) {
  return (byte >= kLeadFirst1 && byte <= kLeadLast1) || (byte >= kLeadFirst2 && byte <= kLeadLast2);
}

std::string HexByte(unsigned byte) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  return std::string("0x") + kHex[(byte >> 4) & 0xF] + kHex[byte & 0xF];
}

// Why a text that is no number may have been meant as one: a decimal comma, as spreadsheets
// set to many European languages write, or full-width digits, as Japanese input methods
// type them.  Empty when neither.
std::string NumberHint(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos && comma > 0 && IsDigit(text[comma - 1]) && comma + 1 < text.size() &&
      IsDigit(text[comma + 1])) {
    std::string with_point(text);
    with_point[comma] = '.';
    if (numtext::IsDecimalNumber(with_point))
      return Format(Tr(": the decimal mark is a comma; write a point ({1})"), {ShownText(with_point)});
  }
  for (std::size_t at = text.find(kFullWidthDigitPrefix); at != std::string_view::npos;
       at = text.find(kFullWidthDigitPrefix, at + 1)) {
    if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 2]) >= 0x90 &&
        static_cast<unsigned char>(text[at + 2]) <= 0x99) {
      return Tr(": it holds full-width digits; write the number in ASCII digits (0-9)");
    }
  }
  return std::string();
}

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

platform::Status ReadCoordinate(const std::vector<std::string>& tokens, std::size_t index,
                                std::string_view what, double& value) {
  platform::Status problem = CoordinateProblem(tokens[index], value);
  if (problem.ok()) return problem;
  return problem.Prefixed(std::string(what) + ": ");
}

platform::Status Failure(std::string words) { return platform::Status::Failure(std::move(words)); }

}  // namespace

platform::Status NameProblem(std::string_view name) {
  // Characters no one can see are named, so the message says what to look for.
  for (std::size_t at = 0; at < name.size();) {
    if (static_cast<unsigned char>(name[at]) < 0x80) {  // ASCII: most names, whole
      ++at;
      continue;
    }
    const platform::utf8::Char next = platform::utf8::Read(name, at);
    if (!next.valid) return Failure(Format(Tr("{1} is not UTF-8 text"), {ShownText(name)}));
    const char32_t c = next.code_point;
    if (c == kByteOrderMark) {
      return Failure(
          Format(Tr("{1} holds a byte-order mark (U+FEFF) inside the text, as where two files were "
                    "joined: remove it"),
                 {ShownText(name)}));
    }
    if (c >= platform::kCp932EscapeBase && c <= platform::kCp932EscapeBase + 0xFF) {
      const auto byte = static_cast<unsigned>(c - platform::kCp932EscapeBase);
      return Failure(Format(
          Tr(IsCp932LeadByte(byte) ? N_("{1} holds the byte {2}, which is no character of code page "
                                        "932 (the first byte of a two-byte character without its "
                                        "second byte)")
                                   : N_("{1} holds the byte {2}, which is no character of code page 932")),
          {ShownText(name), HexByte(byte)}));
    }
    at += next.length_bytes;
  }
  if (HasControlCharacter(name) || name.find('=') != std::string_view::npos) {
    return Failure(Format(Tr("{1} contains a tab, \"=\" or a control character"), {ShownText(name)}));
  }
  return {};
}

platform::Status UserProblem(std::string_view user) {
  if (user.empty()) return Failure(Tr("the user name is empty"));
  // Checked before the name is quoted: a name of any length gets a short message.
  if (user.size() > kMaxUserNameBytes) {
    return Failure(
        Format(Tr("the user name is {1} bytes long; at most {2} make a file name ({3} bytes at most) with "
                  "\"{4}\" added for the lock"),
               {std::to_string(user.size()), std::to_string(kMaxUserNameBytes),
                std::to_string(platform::kMaxEntryNameBytes), edit::kLockExtension}));
  }
  // The template's folder in any letter case: Windows would take "newdata" for it.
  if (EqualIgnoringAsciiCase(user, edit::kTemplateFolderName) ||
      user.find_first_of("/\\") != std::string_view::npos) {
    return Failure(Format(Tr("{1} cannot be a work folder name"), {ShownText(user)}));
  }
  // "-" would read as an option, "." would hide the work folder (and "." and ".." are not
  // folders of their own).
  if (user.front() == '-' || user.front() == '.') {
    return Failure(
        Format(Tr("{1} starts with \"{2}\"; a user name may not"), {ShownText(user), user.substr(0, 1)}));
  }
  if (platform::Status problem = NameProblem(user); !problem.ok()) return problem;
  // Refused on every platform, so a data folder means the same wherever it is copied.  (The
  // byte limit above is the stricter length limit: no name has more UTF-16 units than UTF-8
  // bytes.)
  if (auto problem = platform::WindowsNameProblem(user))
    return Failure(Format(Tr("the user name {1} {2}"), {ShownText(user), *problem}));
  return {};
}

platform::Status CoordinateProblem(std::string_view text, double& value) {
  // Called for every coordinate of a large input: text is only built on a problem.
  if (!numtext::IsDecimalNumber(text))
    return Failure(Format(Tr("{1} is not a number{2}"), {ShownText(text), NumberHint(text)}));
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes no plus sign
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range || (error == std::errc() && !std::isfinite(value))) {
    return Failure(Format(Tr("{1} is beyond the range of numbers"), {ShownText(text)}));
  }
  if (error != std::errc() || end != digits.data() + digits.size())
    return Failure(Format(Tr("{1} is not a number{2}"), {ShownText(text), ""}));
  return {};
}

std::vector<std::string> SplitTokens(std::string_view argument_text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = argument_text.find(' ', start);
    if (blank == std::string_view::npos) {
      tokens.emplace_back(argument_text.substr(start));
      break;
    }
    tokens.emplace_back(argument_text.substr(start, blank - start));
    start = blank + 1;
  }
  // An empty command line has no tokens at all.
  if (tokens.size() == 1 && tokens.front().empty()) tokens.clear();
  return tokens;
}

platform::Status ParseCommandLine(const std::vector<std::string>& tokens, CommandLine& out,
                                  const PointForm& form) {
  // Counted first: with USER forgotten, every later token would be read one place early and
  // the message would blame a coordinate.
  if (tokens.size() < kTokenCount) {
    return Failure(Format(Tr("{1} arguments expected (USER first), {2} given: {3}"),
                          {std::to_string(kTokenCount), std::to_string(tokens.size()), LineColumnsText()}));
  }
  CommandLine parsed;
  parsed.user = tokens[0];
  if (form.geographic) {
    for (const std::size_t at : {std::size_t{2}, std::size_t{5}}) {
      SurveyPointArgument& point = at == 2 ? parsed.start : parsed.end;
      if (auto problem = ReadPoint(form, tokens[at], tokens[at + 1], point.northing_m, point.easting_m)) {
        const std::size_t column =
            (at == 2 ? std::size_t{0} : std::size_t{2}) + (problem->second_field ? 1U : 0U);
        return problem->reason.Prefixed(std::string(CoordinateColumn(form, column)) + ": ");
      }
    }
  } else {
    if (platform::Status error = ReadCoordinate(tokens, 3, "START_Y", parsed.start.easting_m); !error.ok())
      return error;
    if (platform::Status error = ReadCoordinate(tokens, 2, "START_X", parsed.start.northing_m); !error.ok())
      return error;
    if (platform::Status error = ReadCoordinate(tokens, 6, "END_Y", parsed.end.easting_m); !error.ok())
      return error;
    if (platform::Status error = ReadCoordinate(tokens, 5, "END_X", parsed.end.northing_m); !error.ok())
      return error;
  }
  parsed.start.name = tokens[1];
  parsed.end.name = tokens[4];
  if (platform::Status error = UserProblem(parsed.user); !error.ok()) return error.Prefixed("USER: ");
  if (platform::Status error = NameProblem(parsed.start.name); !error.ok())
    return error.Prefixed("START_NAME: ");
  if (platform::Status error = NameProblem(parsed.end.name); !error.ok()) return error.Prefixed("END_NAME: ");
  out = std::move(parsed);
  return {};
}

}  // namespace basMain
