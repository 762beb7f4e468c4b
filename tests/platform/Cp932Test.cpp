#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Cp932.h"

namespace {

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Escape(std::uint8_t byte) {
  // U+10FD00 + byte in UTF-8: F4 8F B4|B5|B6|B7 xx.
  const char32_t code_point = platform::kCp932EscapeBase + byte;
  return {static_cast<char>(0xF0 | (code_point >> 18)), static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code_point & 0x3F))};
}

struct TextCase {
  std::string utf8;
  std::string cp932;
};

TEST(Cp932, JapaneseTextRoundTripsToTheExactBytes) {
  const std::vector<TextCase> cases = {
      {"山田", "\x8E\x52\x93\x63"},
      {"髙﨑", "\xFB\xFC\xFA\xB1"},  // IBM extension rows as Windows writes them
      {"①", "\x87\x40"},             // NEC row 13
      {"～", "\x81\x60"},            // FULLWIDTH TILDE is the Windows wave dash
      {"ｱｲｳ", "\xB1\xB2\xB3"},       // single-byte katakana
      {"ID=山田 taro", "ID=\x8E\x52\x93\x63 taro"},
      {"A\x7F"
       "B",
       "A\x7F"
       "B"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(platform::EncodeCp932(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(platform::DecodeCp932(AsBytes(c.cp932)), c.utf8) << c.utf8;
    EXPECT_TRUE(platform::CodePage().CanEncode(c.utf8)) << c.utf8;
  }
  // A text with a zero byte keeps it (names decoded from a zero-filled area).
  const std::string with_zero("A\0B", 3);
  EXPECT_EQ(platform::DecodeCp932(AsBytes(with_zero)), with_zero);
}

TEST(Cp932, InvalidBytesDecodeToEscapesAndComeBackUnchanged) {
  const std::vector<TextCase> cases = {
      {"AB" + Escape(0x81), "AB\x81"},                               // field cut after a lead byte
      {Escape(0x81) + " ", "\x81 "},                                 // lead byte with a bad trail byte
      {Escape(0x80) + Escape(0xA0) + Escape(0xFD), "\x80\xA0\xFD"},  // unassigned single bytes
      {Escape(0xFF) + "山", "\xFF\x8E\x52"},
      {"山" + Escape(0x93), "\x8E\x52\x93"},
  };
  for (const TextCase& c : cases) {
    const std::string decoded = platform::DecodeCp932(AsBytes(c.cp932));
    EXPECT_EQ(decoded, c.utf8);
    EXPECT_EQ(platform::EncodeCp932(decoded), c.cp932);
    EXPECT_FALSE(platform::CodePage().CanEncode(decoded));
  }
}

TEST(Cp932, UnencodableCharactersBecomeQuestionMarks) {
  const std::vector<TextCase> cases = {
      {"caf\xC3\xA9", "caf?"},        // é
      {"x\xF0\x9F\x98\x80y", "x?y"},  // an emoji
      {"\xFF"
       "A",
       "?A"},                   // not UTF-8
      {"\xE5\xB1", "??"},       // a cut UTF-8 sequence
      {"\xED\xA0\x80", "???"},  // an encoded surrogate
      {"山\xC3\xA9田", "\x8E\x52?\x93\x63"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(platform::EncodeCp932(c.utf8), c.cp932);
    EXPECT_FALSE(platform::CodePage().CanEncode(c.utf8));
  }
  EXPECT_TRUE(platform::CodePage().CanEncode("KOBRANT_1"));
  EXPECT_TRUE(platform::CodePage().CanEncode(""));
}

TEST(Cp932, FittingNeverSplitsADoubleByteCharacter) {
  struct FitCase {
    std::string utf8;
    std::size_t width;
    std::string cp932;
  };
  const std::vector<FitCase> cases = {
      {"abc", 8, "abc     "},
      {"abcdefghij", 4, "abcd"},
      {"山田山田山", 8, "\x8E\x52\x93\x63\x8E\x52\x93\x63"},
      {"山田山田山", 7, "\x8E\x52\x93\x63\x8E\x52 "},  // the cut falls inside the 4th character
      {"A山", 2, "A "},
      {"", 3, "   "},
      {"AB" + Escape(0x81), 3, "AB\x81"},  // an escaped byte takes one byte
      {"ｱ山", 2, "\xB1 "},
  };
  for (const FitCase& c : cases) {
    std::string out = "prefix";
    platform::EncodeCp932Fitted(c.utf8, c.width, out);
    EXPECT_EQ(out, "prefix" + c.cp932) << c.utf8 << " in " << c.width;
  }
}

TEST(Cp932, LongMixedTextConvertsBothWays) {
  std::string utf8;
  std::string cp932;
  for (int i = 0; i < 2000; ++i) {
    utf8 += "row " + std::to_string(i) + " 山田～";
    cp932 += "row " + std::to_string(i) + " \x8E\x52\x93\x63\x81\x60";
  }
  EXPECT_EQ(platform::EncodeCp932(utf8), cp932);
  EXPECT_EQ(platform::DecodeCp932(AsBytes(cp932)), utf8);
}

}  // namespace
