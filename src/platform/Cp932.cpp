#include "platform/Cp932.h"

#include "platform/EncodeWithin.h"
#include "platform/TableConverter.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

using Converter = TableConverter;

const Converter& Decoder() {
  static const Converter& converter = *Converter::Find("CP932", Converter::Direction::kToUtf8);
  return converter;
}

const Converter& Encoder() {
  static const Converter& converter = *Converter::Find("CP932", Converter::Direction::kFromUtf8);
  return converter;
}

// A lead byte of a double-byte character in code page 932.
bool IsLeadByte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The converter's output is well-formed code page 932, so lead bytes mark its characters.
std::size_t Cp932CharLength(std::uint8_t first_byte) { return IsLeadByte(first_byte) ? 2 : 1; }

EncodeTarget Cp932Target() { return {&Encoder(), Cp932CharLength}; }

}  // namespace

void DecodeCp932(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  DecodeAsciiRuns(bytes, out, [&](std::size_t at) {
    // The run for the converter ends at an ASCII byte that is not the trail of a lead byte.
    std::size_t end = at;
    while (end < size && data[end] >= 0x80)
      end += (IsLeadByte(data[end]) && end + 1 < size) ? std::size_t{2} : std::size_t{1};
    const Converter& decoder = Decoder();
    while (at < end) {
      // Single-byte katakana takes three UTF-8 bytes for one byte: the widest case.
      at += decoder.Convert(reinterpret_cast<const char*>(data + at), end - at, out, 3);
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
  EncodeWithin(utf8, static_cast<std::size_t>(-1), Cp932Target(), out);
}

std::string EncodeCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  EncodeCp932(utf8, out);
  return out;
}

void EncodeCp932Fitted(std::string_view utf8, std::size_t width_bytes, std::string& out) {
  EncodeFittedWith(utf8, width_bytes, Cp932Target(), out);
}

}  // namespace platform
