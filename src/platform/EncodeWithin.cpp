#include "platform/EncodeWithin.h"

#include <cstdint>

#include "platform/Cp932.h"
#include "platform/TableConverter.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

constexpr char kUnencodable = '?';
// The most code page bytes one UTF-8 byte becomes: GB18030 writes U+0080 (two UTF-8 bytes)
// in four; no code page the converter opens writes more per input byte.
constexpr std::size_t kMaxBytesPerUtf8Byte = 2;

// Where the run of characters for the converter that starts at at ends: at the next ASCII
// byte, escaped byte or invalid UTF-8 byte.
std::size_t RunEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && static_cast<std::uint8_t>(text[at]) >= 0x80) {
    const utf8::Char next = utf8::Read(text, at);
    if (!next.valid || IsCp932Escape(next.code_point)) break;
    at += next.length_bytes;
  }
  return at;
}

// Appends the bytes of a run of valid, unescaped characters; characters the converter refuses
// become "?".
void EncodeRun(std::string_view run, const TableConverter* encoder, std::string& out) {
  if (encoder == nullptr) {
    out.append(run);  // UTF-8 is its own encoding
    return;
  }
  std::size_t at = 0;
  while (at < run.size()) {
    at += encoder->Convert(run.data() + at, run.size() - at, out, kMaxBytesPerUtf8Byte);
    if (at < run.size()) {
      out.push_back(kUnencodable);
      at += utf8::Read(run, at).length_bytes;
    }
  }
}

// Appends the run's characters one at a time while the next still fits in room bytes.
void EncodeCharactersWithin(std::string_view run, std::size_t room, const TableConverter* encoder,
                            std::string& out) {
  for (std::size_t at = 0; at < run.size();) {
    const std::size_t length = utf8::Read(run, at).length_bytes;
    const std::size_t before = out.size();
    EncodeRun(run.substr(at, length), encoder, out);
    const std::size_t added = out.size() - before;
    if (added > room) {
      out.resize(before);
      return;
    }
    room -= added;
    at += length;
  }
}

// Cuts the encoded run that starts at out[start] after its last whole character within room
// bytes.
void CutEncodedRun(const EncodeTarget& target, std::string_view run, std::size_t start, std::size_t room,
                   std::string& out) {
  if (target.char_length == nullptr) {
    out.resize(start);
    EncodeCharactersWithin(run, room, target.encoder, out);
    return;
  }
  std::size_t used = 0;
  while (start + used < out.size()) {
    const std::size_t length = target.char_length(static_cast<std::uint8_t>(out[start + used]));
    if (used + length > room) break;
    used += length;
  }
  out.resize(start + used);
}

}  // namespace

void EncodeWithin(std::string_view utf8, std::size_t limit_bytes, const EncodeTarget& target,
                  std::string& out) {
  std::size_t room = limit_bytes;
  std::size_t at = 0;
  while (at < utf8.size() && room > 0) {
    const std::size_t ascii =
        AsciiPrefixLength(reinterpret_cast<const std::uint8_t*>(utf8.data()) + at, utf8.size() - at);
    if (ascii > 0) {
      const std::size_t take = ascii < room ? ascii : room;
      out.append(utf8.data() + at, take);
      at += take;
      room -= take;
      continue;
    }
    const utf8::Char first = utf8::Read(utf8, at);
    if (!first.valid || IsCp932Escape(first.code_point)) {
      out.push_back(first.valid ? static_cast<char>(first.code_point - kCp932EscapeBase) : kUnencodable);
      at += first.length_bytes;
      --room;
      continue;
    }
    const std::size_t end = RunEnd(utf8, at);
    const std::string_view run = utf8.substr(at, end - at);
    const std::size_t before = out.size();
    EncodeRun(run, target.encoder, out);
    if (out.size() - before > room) {
      CutEncodedRun(target, run, before, room, out);
      return;  // the next character crosses the limit
    }
    room -= out.size() - before;
    at = end;
  }
}

void EncodeFittedWith(std::string_view utf8, std::size_t width_bytes, const EncodeTarget& target,
                      std::string& out) {
  const std::size_t start = out.size();
  EncodeWithin(utf8, width_bytes, target, out);
  out.append(width_bytes - (out.size() - start), ' ');
}

}  // namespace platform
