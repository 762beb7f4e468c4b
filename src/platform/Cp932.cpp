#include "platform/Cp932.h"

#include "platform/IconvConverter.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

constexpr char kUnencodable = '?';

using Converter = IconvConverter;
using Utf8Char = utf8::Char;

Converter& Decoder() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& Encoder() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

// A lead byte of a double-byte character in code page 932.
bool IsLeadByte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsEscape(char32_t code_point) {
  return code_point >= kCp932EscapeBase && code_point <= kCp932EscapeBase + 0xFF;
}

// Appends the code page 932 bytes of a run of non-ASCII characters (valid UTF-8, no escape
// code points) to out; characters the converter refuses become "?".
void EncodeRun(std::string_view run, std::string& out) {
  Converter& encoder = Encoder();
  std::size_t at = 0;
  while (at < run.size()) {
    if (encoder.ok()) at += encoder.Convert(run.data() + at, run.size() - at, out, 2);
    if (at < run.size()) {
      out.push_back(kUnencodable);
      at += utf8::Read(run, at).length_bytes;
    }
  }
}

// Encodes text into out, adding at most limit_bytes bytes and never part of a character.
void EncodeLimited(std::string_view text, std::size_t limit_bytes, std::string& out) {
  std::size_t room = limit_bytes;
  std::size_t at = 0;
  std::string run_bytes;
  while (at < text.size() && room > 0) {
    const std::size_t ascii =
        AsciiPrefixLength(reinterpret_cast<const std::uint8_t*>(text.data()) + at, text.size() - at);
    if (ascii > 0) {
      const std::size_t take = ascii < room ? ascii : room;
      out.append(text.data() + at, take);
      at += take;
      room -= take;
      continue;
    }
    const Utf8Char first = utf8::Read(text, at);
    if (!first.valid || IsEscape(first.code_point)) {
      out.push_back(first.valid ? static_cast<char>(first.code_point - kCp932EscapeBase) : kUnencodable);
      at += first.length_bytes;
      --room;
      continue;
    }
    // A run of characters for the converter: up to the next ASCII byte, escape or bad byte.
    std::size_t end = at;
    while (end < text.size() && static_cast<std::uint8_t>(text[end]) >= 0x80) {
      const Utf8Char next = utf8::Read(text, end);
      if (!next.valid || IsEscape(next.code_point)) break;
      end += next.length_bytes;
    }
    run_bytes.clear();
    EncodeRun(text.substr(at, end - at), run_bytes);
    // The converter's output is well-formed code page 932, so lead bytes mark its characters.
    std::size_t used = 0;
    while (used < run_bytes.size()) {
      const std::size_t width = IsLeadByte(static_cast<std::uint8_t>(run_bytes[used])) ? 2 : 1;
      if (width > room) break;
      used += width;
      room -= width;
    }
    out.append(run_bytes, 0, used);
    if (used < run_bytes.size()) return;  // the next character crosses the limit
    at = end;
  }
}

}  // namespace

void DecodeCp932(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  DecodeAsciiRuns(bytes, out, [&](std::size_t at) {
    // The run for the converter ends at an ASCII byte that is not the trail of a lead byte.
    std::size_t end = at;
    while (end < size && data[end] >= 0x80)
      end += (IsLeadByte(data[end]) && end + 1 < size) ? std::size_t{2} : std::size_t{1};
    Converter& decoder = Decoder();
    while (at < end) {
      // Single-byte katakana takes three UTF-8 bytes for one byte: the widest case.
      if (decoder.ok()) at += decoder.Convert(reinterpret_cast<const char*>(data + at), end - at, out, 3);
      if (at < end) {
        utf8::Append(kCp932EscapeBase + data[at], out);
        ++at;
      }
    }
    return at;
  });
}

std::string DecodeCp932(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  DecodeCp932(bytes, out);
  return out;
}

void EncodeCp932(std::string_view utf8, std::string& out) {
  EncodeLimited(utf8, static_cast<std::size_t>(-1), out);
}

std::string EncodeCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  EncodeCp932(utf8, out);
  return out;
}

void EncodeCp932Fitted(std::string_view utf8, std::size_t width_bytes, std::string& out) {
  const std::size_t start = out.size();
  EncodeLimited(utf8, width_bytes, out);
  out.append(width_bytes - (out.size() - start), ' ');
}

}  // namespace platform
