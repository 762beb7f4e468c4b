/*
 * Escapes UTF-8 text for XML and writes integers and decimals in short form for the SVG picture.
 * AppendXmlText walks its input one sequence at a time, and SequenceLength checks the lead byte,
 * each continuation byte and the decoded value, so any bad byte is replaced and the walk goes on
 * at the next byte.
 */
#include "picture/SvgText.h"

#include <charconv>
#include <cmath>

namespace picture {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at text[i], 0 when the bytes there are not one.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead < 0x80) return 1;
  // Leads 0xC0 and 0xC1 fall to the else branch, as they could only start overlong two-byte forms;
  // leads from 0xF5 up would exceed U+10FFFF.
  if (lead >= 0xC2 && lead < 0xE0) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool not_a_character = code == 0xFFFE || code == 0xFFFF;
  // Rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 a three-byte sequence needs.
  if (code < least || code > 0x10FFFF || surrogate || not_a_character) return 0;
  return length;
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char c = utf8[i];
    const std::size_t length = SequenceLength(utf8, i);
    // One replacement per bad byte, and a step of one byte, so a valid sequence right after it is
    // kept.
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (length == 1) {
      if (c == '&') {
        out += "&amp;";
      } else if (c == '<') {
        out += "&lt;";
      } else if (c == '>') {
        out += "&gt;";
      } else if (c == '"') {
        out += "&quot;";
      } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        out += kReplacement;
      } else {
        out += c;
      }
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
}

void AppendInteger(std::string& out, long long value) {
  // 24 chars hold any long long, whose longest form is 20 chars with the sign.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void AppendNumber(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    out += '0';
    return;
  }
  char* end = result.ptr;
  // With decimals 3, 12.500 becomes "12.5" and 3.000 becomes "3"; with decimals 0 there is no
  // point, so "100" keeps its zeros.
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  std::string_view number(text, static_cast<std::size_t>(end - text));
  // -0.001 with 2 decimals prints "-0.00", which the stripping leaves as "-0".
  if (number == "-0") number = "0";
  out += number;
}

}  // namespace picture
