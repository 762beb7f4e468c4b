#include "platform/CodePage.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/Cp932.h"
#include "platform/EncodeWithin.h"
#include "platform/IconvConverter.h"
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

// The converters of one code page for this thread, opened on first use.
struct ConverterPair {
  std::string name;
  std::unique_ptr<IconvConverter> decoder;  // to UTF-8
  std::unique_ptr<IconvConverter> encoder;  // from UTF-8
};

ConverterPair& Converters(const std::string& name) {
  thread_local std::vector<std::unique_ptr<ConverterPair>> cache;
  for (const std::unique_ptr<ConverterPair>& pair : cache) {
    if (pair->name == name) return *pair;
  }
  auto pair = std::make_unique<ConverterPair>();
  pair->name = name;
  pair->decoder = std::make_unique<IconvConverter>("UTF-8", name.c_str());
  pair->encoder = std::make_unique<IconvConverter>(name.c_str(), "UTF-8");
  cache.push_back(std::move(pair));
  return *cache.back();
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

void DecodeWithConverter(IconvConverter& decoder, std::span<const std::uint8_t> bytes, std::string& out) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  DecodeAsciiRuns(bytes, out, [&](std::size_t at) {
    // The converter takes the rest: trail bytes of double-byte code pages may be ASCII.
    if (decoder.ok())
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
  ConverterPair& converters = Converters(name);
  if (!converters.decoder->ok() || !converters.encoder->ok()) return std::nullopt;
  // ASCII must be its own code in the code page: rows of ASCII are kept as the file's bytes.
  constexpr std::string_view kAsciiProbe = "AZaz09 .-=\t";
  std::string probe;
  if (converters.decoder->Convert(kAsciiProbe.data(), kAsciiProbe.size(), probe, kMaxUtf8PerByte) !=
          kAsciiProbe.size() ||
      probe != kAsciiProbe) {
    return std::nullopt;
  }
  return CodePage(Kind::kConverter, std::move(name));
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
      DecodeWithConverter(*Converters(name_).decoder, bytes, out);
      return;
  }
}

EncodeTarget CodePage::Target() const {
  if (kind_ == Kind::kConverter) return {Converters(name_).encoder.get(), nullptr};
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
  // The converter is looked up at the first character that needs it: most text is ASCII.
  IconvConverter* encoder = nullptr;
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
      if (encoder == nullptr) encoder = Converters(name_).encoder.get();
      encoded.clear();
      if (!encoder->ok() || encoder->Convert(utf8.data() + at, next.length_bytes, encoded,
                                             kMaxBytesPerChar) != next.length_bytes) {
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
