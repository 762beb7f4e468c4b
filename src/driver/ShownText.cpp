/*
 * Builds a quoted, escaped and possibly cut copy of outside text by reading it one UTF-8 character
 * at a time. Each character is written as itself or as an escape.
 */
#include "driver/ShownText.h"

#include <cstdio>

#include "common/MessageText.h"
#include "platform/Translation.h"
#include "platform/Utf8.h"

namespace basMain {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kLastC1Control = 0x9F;
constexpr char32_t kDelete = 0x7F;

void AppendHex(const char* pattern, unsigned value, std::string& out) {
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, pattern, value);
  if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string ShownText(std::string_view text, char quote) {
  std::string shown(1, quote);
  std::size_t at = 0;
  std::size_t characters = 0;
  // The limit counts characters, escapes and invalid bytes alike, not bytes.
  while (at < text.size() && characters < kShownCharacters) {
    const platform::utf8::Char next = platform::utf8::Read(text, at);
    ++characters;
    // A byte that starts no character is shown as \xNN and passed by one byte, so reading goes on
    // at the next byte.
    if (!next.valid) {
      AppendHex("\\x%02X", static_cast<unsigned char>(text[at]), shown);
      ++at;
      continue;
    }
    const char32_t c = next.code_point;
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c < 0x20 || c == kDelete) {
      AppendHex("\\x%02X", static_cast<unsigned>(c), shown);
    } else if ((c >= 0x80 && c <= kLastC1Control) || c == kByteOrderMark) {
      AppendHex("\\u%04X", static_cast<unsigned>(c), shown);
    } else {
      shown.append(text.substr(at, next.length_bytes));
    }
    at += next.length_bytes;
  }
  shown.push_back(quote);
  // Only cut text gets the suffix, which gives the whole length in bytes.
  if (at < text.size())
    shown += msgtext::Format(platform::Tr("... ({1} bytes)"), {std::to_string(text.size())});
  return shown;
}

}  // namespace basMain
