#include "platform/CodePage.h"

#include <utility>

#include "platform/Cp932.h"
#include "platform/EncodeWithin.h"
#include "platform/TableConverter.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

// The most UTF-8 bytes one byte of any of these code pages decodes to (a single-byte
// character of the basic plane), and the most bytes one character encodes to (GB18030).
constexpr std::size_t kMaxUtf8PerByte = 3;
constexpr std::size_t kMaxBytesPerChar = 4;

std::string Upper(std::string_view text) {
  std::string upper(text);
  // ASCII only: code-page names are ASCII, and LC_CTYPE follows the user's locale.
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

// The length of the UTF-8 character that starts with first_byte, in well-formed UTF-8.
std::size_t Utf8CharLength(std::uint8_t first_byte) {
  if (first_byte >= 0xF0) return 4;
  if (first_byte >= 0xE0) return 3;
  return first_byte >= 0xC0 ? 2 : 1;
}

// Appends the UTF-8 text of bytes of a well-formed-or-not UTF-8 field: valid characters as
// they are, every other byte escaped.
void DecodeUtf8(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t ascii = AsciiPrefixLength(bytes.data() + at, bytes.size() - at);
    out.append(text.substr(at, ascii));
    at += ascii;
    if (at == text.size()) break;
    const utf8::Char next = utf8::Read(text, at);
    if (next.valid && !IsCp932Escape(next.code_point)) {
      out.append(text.substr(at, next.length_bytes));
      at += next.length_bytes;
    } else {
      utf8::Append(kCp932EscapeBase + bytes[at], out);
      ++at;
    }
  }
}

void DecodeWithConverter(const TableConverter& decoder, std::span<const std::uint8_t> bytes,
                         std::string& out) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  DecodeAsciiRuns(bytes, out, [&](std::size_t at) {
    // The converter takes the rest: trail bytes of double-byte code pages may be ASCII.
    at += decoder.Convert(reinterpret_cast<const char*>(data + at), size - at, out, kMaxUtf8PerByte);
    if (at < size) {
      utf8::Append(kCp932EscapeBase + data[at], out);
      ++at;
    }
    return at;
  });
}

}  // namespace

std::optional<CodePage> CodePage::Open(std::string_view iconv_name) {
  std::string name = Upper(iconv_name);
  if (name == "CP932") return CodePage(Kind::kCp932, std::move(name));
  if (name == "UTF-8") return CodePage(Kind::kUtf8, std::move(name));
  const TableConverter* decoder = TableConverter::Find(name, TableConverter::Direction::kToUtf8);
  const TableConverter* encoder = TableConverter::Find(name, TableConverter::Direction::kFromUtf8);
  if (decoder == nullptr || encoder == nullptr) return std::nullopt;
  // ASCII must be its own code in the code page: rows of ASCII are kept as the file's bytes.
  constexpr std::string_view kAsciiProbe = "AZaz09 .-=\t";
  std::string probe;
  if (decoder->Convert(kAsciiProbe.data(), kAsciiProbe.size(), probe, kMaxUtf8PerByte) !=
          kAsciiProbe.size() ||
      probe != kAsciiProbe) {
    return std::nullopt;
  }
  CodePage opened(Kind::kConverter, std::move(name));
  opened.decoder_ = decoder;
  opened.encoder_ = encoder;
  return opened;
}

void CodePage::Decode(std::span<const std::uint8_t> bytes, std::string& out) const {
  switch (kind_) {
    case Kind::kCp932:
      DecodeCp932(bytes, out);
      return;
    case Kind::kUtf8:
      DecodeUtf8(bytes, out);
      return;
    case Kind::kConverter:
      DecodeWithConverter(*decoder_, bytes, out);
      return;
  }
}

EncodeTarget CodePage::Target() const {
  if (kind_ == Kind::kConverter) return {encoder_, nullptr};
  return {nullptr, Utf8CharLength};
}

void CodePage::Encode(std::string_view utf8, std::string& out) const {
  if (kind_ == Kind::kCp932) {
    EncodeCp932(utf8, out);
    return;
  }
  EncodeWithin(utf8, static_cast<std::size_t>(-1), Target(), out);
}

bool CodePage::CanEncode(std::string_view utf8) const {
  // Code page 932's converter is looked up at the first character that needs it: most text
  // is ASCII.
  const TableConverter* encoder = encoder_;
  std::string encoded;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t ascii =
        AsciiPrefixLength(reinterpret_cast<const std::uint8_t*>(utf8.data()) + at, utf8.size() - at);
    at += ascii;
    if (at == utf8.size()) break;
    const utf8::Char next = utf8::Read(utf8, at);
    // An escaped byte goes back as that byte, which is no character of this text.
    if (!next.valid || IsCp932Escape(next.code_point)) return false;
    if (kind_ != Kind::kUtf8) {
      if (encoder == nullptr) encoder = TableConverter::Find(name_, TableConverter::Direction::kFromUtf8);
      encoded.clear();
      if (encoder->Convert(utf8.data() + at, next.length_bytes, encoded, kMaxBytesPerChar) !=
          next.length_bytes) {
        return false;
      }
    }
    at += next.length_bytes;
  }
  return true;
}

void CodePage::EncodeFitted(std::string_view utf8, std::size_t width_bytes, std::string& out) const {
  if (kind_ == Kind::kCp932) {
    EncodeCp932Fitted(utf8, width_bytes, out);
    return;
  }
  EncodeFittedWith(utf8, width_bytes, Target(), out);
}

}  // namespace platform
