#include "driver/CommandLine.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/Cp932.h"

namespace basMain {
namespace {

constexpr std::size_t kTokenCount = 7;

// The template layer's folder; a user of that name would overwrite the template itself.
constexpr std::string_view kTemplateFolderName = "NewData";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// A name goes into the attribute string as a value: a tab would start another item and
// "=" would make its item ignored, so neither may appear; nor may anything code page 932
// cannot store.
std::optional<std::string> CheckName(std::string_view what, const std::string& name) {
  if (HasControlCharacter(name) || name.find('=') != std::string::npos) {
    return std::string(what) + " \"" + name + "\" contains a tab, \"=\" or a control character";
  }
  if (!platform::IsCp932Encodable(name)) {
    return std::string(what) + " \"" + name + "\" has characters code page 932 cannot store";
  }
  return std::nullopt;
}

// The user name becomes a folder beside the program.
std::optional<std::string> CheckUser(const std::string& user) {
  if (user.empty() || user == "." || user == ".." || user == kTemplateFolderName ||
      user.find_first_of("/\\") != std::string::npos) {
    return "user name \"" + user + "\" cannot be a work folder name";
  }
  return CheckName("user name", user);
}

std::optional<std::string> ReadCoordinate(const std::vector<std::string>& tokens, std::size_t index,
                                          std::string_view what, double& value) {
  if (index >= tokens.size()) {
    return "subscript out of range: expected " + std::to_string(kTokenCount) + " arguments, got " +
           std::to_string(tokens.size());
  }
  std::string_view text = tokens[index];
  const std::string mismatch = "type mismatch: " + std::string(what) + " \"" + tokens[index] + "\" is not a number";
  if (!IsDecimalNumber(text)) return mismatch;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return mismatch;
  return std::nullopt;
}

}  // namespace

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

bool IsDecimalNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

std::optional<std::string> ParseCommandLine(const std::vector<std::string>& tokens, CommandLine& out) {
  if (tokens.empty()) return "subscript out of range: expected 7 arguments, got 0";
  CommandLine parsed;
  parsed.user = tokens[0];
  // Tokens are taken in the order 0, 3, 2, 6, 5, so the first missing one of these is reported.
  if (auto error = ReadCoordinate(tokens, 3, "start Y", parsed.start.easting_m)) return error;
  if (auto error = ReadCoordinate(tokens, 2, "start X", parsed.start.northing_m)) return error;
  if (auto error = ReadCoordinate(tokens, 6, "end Y", parsed.end.easting_m)) return error;
  if (auto error = ReadCoordinate(tokens, 5, "end X", parsed.end.northing_m)) return error;
  parsed.start.name = tokens[1];
  parsed.end.name = tokens[4];
  if (auto error = CheckUser(parsed.user)) return error;
  if (auto error = CheckName("start point name", parsed.start.name)) return error;
  if (auto error = CheckName("end point name", parsed.end.name)) return error;
  out = std::move(parsed);
  return std::nullopt;
}

}  // namespace basMain
