// Properties of encoding into a code page within a byte limit, over every character the code
// page has: a whole text encodes to its characters' codes one after another, and a text fitted
// to any width keeps the longest run of whole characters that fits, then blanks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Cp932.h"
#include "platform/Utf8.h"

namespace {

constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kBasicPlaneEnd = 0xFFFF;
// Beyond the basic plane every code point is tried at this stride: code page 932 and the other
// double-byte code pages tried here have nothing there, which a sample shows.
constexpr char32_t kSupplementaryStride = 0x101;
// Characters per text of the whole-text and fitting properties: long enough to hold runs of
// double-byte characters between ASCII and escaped bytes.
constexpr std::size_t kCharactersPerText = 48;

bool IsLeadByte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string Utf8Of(char32_t code_point) {
  std::string text;
  platform::utf8::Append(code_point, text);
  return text;
}

std::string Encoded(const platform::CodePage& code_page, const std::string& utf8) {
  std::string out;
  code_page.Encode(utf8, out);
  return out;
}

// One character of a test text and the bytes it encodes to on its own.
struct Piece {
  std::string utf8;
  std::string bytes;
};

// Every character of the code page beyond ASCII, each with its code.
std::vector<Piece> EncodableCharacters(const platform::CodePage& code_page) {
  std::vector<Piece> pieces;
  for (char32_t c = 0x80; c <= platform::utf8::kMaxCodePoint;
       c += c < kBasicPlaneEnd ? 1 : kSupplementaryStride) {
    if ((c >= kSurrogateFirst && c <= kSurrogateLast) ||
        (c >= platform::kCp932EscapeBase && c <= platform::kCp932EscapeBase + 0xFF)) {
      continue;
    }
    const std::string utf8 = Utf8Of(c);
    if (code_page.CanEncode(utf8)) pieces.push_back({utf8, Encoded(code_page, utf8)});
  }
  return pieces;
}

// Texts of all the pieces in order, with ASCII, an escaped byte and an emoji (which only UTF-8
// has: the others write "?") mixed in at different places in each text.
std::vector<std::vector<Piece>> MixedTexts(const std::vector<Piece>& pieces, const std::string& emoji_bytes) {
  const Piece ascii{"a", "a"};
  const Piece escaped{Utf8Of(platform::kCp932EscapeBase + 0x81), "\x81"};
  const Piece lacking{Utf8Of(0x1F600), emoji_bytes};
  std::vector<std::vector<Piece>> texts;
  for (std::size_t at = 0; at < pieces.size(); at += kCharactersPerText) {
    std::vector<Piece> text;
    const std::size_t number = at / kCharactersPerText;
    for (std::size_t k = at; k < pieces.size() && k < at + kCharactersPerText; ++k) {
      if (k % 7 == number % 7) text.push_back(ascii);
      if (k % 11 == number % 11) text.push_back(escaped);
      if (k % 13 == number % 13) text.push_back(lacking);
      text.push_back(pieces[k]);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// The whole text, and the text fitted to every width up to one past its length, against the
// pieces' own codes.
void ExpectWholeAndFitted(const platform::CodePage& code_page, const std::vector<Piece>& text) {
  std::string utf8;
  std::string bytes;
  for (const Piece& piece : text) {
    utf8 += piece.utf8;
    bytes += piece.bytes;
  }
  ASSERT_EQ(Encoded(code_page, utf8), bytes) << code_page.Name();
  for (std::size_t width = 0; width <= bytes.size() + 1; ++width) {
    std::string expected;
    for (const Piece& piece : text) {
      if (expected.size() + piece.bytes.size() > width) break;
      expected += piece.bytes;
    }
    expected.append(width - expected.size(), ' ');
    std::string fitted = "before";
    code_page.EncodeFitted(utf8, width, fitted);
    ASSERT_EQ(fitted, "before" + expected) << code_page.Name() << " width " << width;
  }
}

TEST(EncodeWithin, EveryCp932CharacterEncodesToOneCodeThatDecodesBack) {
  const std::vector<Piece> pieces = EncodableCharacters(platform::CodePage());
  // The JIS rows, the NEC and IBM extensions and single-byte katakana: several thousand.
  EXPECT_GT(pieces.size(), 7000U);
  for (const Piece& piece : pieces) {
    const auto first = static_cast<std::uint8_t>(piece.bytes[0]);
    ASSERT_EQ(piece.bytes.size(), IsLeadByte(first) ? 2U : 1U) << piece.utf8;
    // Characters code page 932 maps one way (U+00A2 to the code of U+FFE0) come back as the other
    // character, which encodes to the same code.
    const std::string decoded = platform::DecodeCp932(
        {reinterpret_cast<const std::uint8_t*>(piece.bytes.data()), piece.bytes.size()});
    ASSERT_TRUE(platform::utf8::IsWellFormed(decoded)) << piece.utf8;
    ASSERT_EQ(platform::EncodeCp932(decoded), piece.bytes) << piece.utf8;
  }
}

TEST(EncodeWithin, TextsAndEveryWidthKeepWholeCharacters) {
  // Code page 932 (its own path), UTF-8 (its own encoding) and converters of other double-byte
  // and single-byte code pages.
  for (const char* name : {"CP932", "UTF-8", "CP936", "CP1252"}) {
    const std::optional<platform::CodePage> code_page = platform::CodePage::Open(name);
    ASSERT_TRUE(code_page) << name;
    const bool utf8 = code_page->Name() == "UTF-8";
    std::vector<Piece> pieces;
    if (utf8) {
      // Every length of UTF-8 character; the property is the same for all of them.
      for (const char32_t c : {U'\u00E9', U'\u5C71', U'\U00010348', U'\uFFFD'})
        pieces.push_back({Utf8Of(c), Utf8Of(c)});
    } else {
      pieces = EncodableCharacters(*code_page);
    }
    for (const std::vector<Piece>& text : MixedTexts(pieces, utf8 ? Utf8Of(0x1F600) : "?"))
      ExpectWholeAndFitted(*code_page, text);
  }
}

TEST(EncodeWithin, Cp932FittingMatchesTheCodePage) {
  const platform::CodePage cp932;
  for (const std::string utf8 : {"基準点123", "ｱ山田～①髙", "a\xC3\xA9山"}) {
    for (std::size_t width = 0; width <= 12; ++width) {
      std::string direct;
      platform::EncodeCp932Fitted(utf8, width, direct);
      std::string through;
      cp932.EncodeFitted(utf8, width, through);
      EXPECT_EQ(direct, through) << utf8 << " in " << width;
    }
  }
}

}  // namespace
