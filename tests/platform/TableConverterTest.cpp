#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/CodePageTables.h"
#include "platform/TableConverter.h"
#include "platform/Utf8.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace {

using platform::TableConverter;
using Direction = platform::TableConverter::Direction;

// Every table is found by its name, in both directions, and no other name is.
TEST(TableConverter, EveryTableOpensAndOtherNamesDoNot) {
  for (const platform::CodePageTable& table : platform::CodePageTables()) {
    EXPECT_NE(TableConverter::Find(table.name, Direction::kToUtf8), nullptr) << table.name;
    EXPECT_NE(TableConverter::Find(table.name, Direction::kFromUtf8), nullptr) << table.name;
    EXPECT_TRUE(platform::CodePage::Open(table.name)) << table.name;
  }
  for (const char* name : {"UTF-16", "EBCDIC-US", "CP1", "cp1252", "BIG5-HKSCS", "CP1252 "})
    EXPECT_EQ(TableConverter::Find(name, Direction::kToUtf8), nullptr) << name;
}

#ifndef _WIN32

// Fewer samples where every access is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kStride = 7;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint32_t kStride = 7;
#else
constexpr std::uint32_t kStride = 1;
#endif
#else
constexpr std::uint32_t kStride = 1;
#endif

// The GNU C library's converter with the calling convention of TableConverter, flushing a
// composing converter's held character at the end: what the tables were made from.
class IconvOracle {
 public:
  IconvOracle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvOracle() {
    if (ok()) iconv_close(handle_);
  }
  IconvOracle(const IconvOracle&) = delete;
  IconvOracle& operator=(const IconvOracle&) = delete;

  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value.
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  std::size_t Convert(const char* in, std::size_t in_bytes, std::string& out) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    out.resize(start + in_bytes * 4 + 16);
    char* in_ptr = const_cast<char*>(in);
    std::size_t in_left = in_bytes;
    char* out_ptr = out.data() + start;
    std::size_t out_left = out.size() - start;
    iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv(handle_, nullptr, nullptr, &out_ptr, &out_left);
    out.resize(static_cast<std::size_t>(out_ptr - out.data()));
    return in_bytes - in_left;
  }

 private:
  iconv_t handle_;
};

// A code page's table converters beside glibc's, compared on one input at a time.
struct Pair {
  explicit Pair(std::string_view code_page)
      : name(code_page),
        decoder(TableConverter::Find(name, Direction::kToUtf8)),
        encoder(TableConverter::Find(name, Direction::kFromUtf8)),
        oracle_decoder("UTF-8", this->name.c_str()),
        oracle_encoder(this->name.c_str(), "UTF-8") {}

  // True when both decode (or encode) the bytes alike; the failure names the input.
  ::testing::AssertionResult Same(bool decode, std::string_view in) {
    std::string ours;
    std::string theirs;
    const TableConverter* converter = decode ? decoder : encoder;
    IconvOracle& oracle = decode ? oracle_decoder : oracle_encoder;
    const std::size_t our_bytes = converter->Convert(in.data(), in.size(), ours, 3);
    const std::size_t their_bytes = oracle.Convert(in.data(), in.size(), theirs);
    if (our_bytes == their_bytes && ours == theirs) return ::testing::AssertionSuccess();
    // glibc's CP949 reads A2 E8 (U+327E in EUC-KR), writes nothing and stops after it: the
    // code would be lost.  The tables refuse the code, so that its bytes are kept escaped.
    constexpr std::string_view kCp949Lost = "\xA2\xE8";
    if (decode && name == "CP949" && in.substr(our_bytes, kCp949Lost.size()) == kCp949Lost &&
        their_bytes == our_bytes + kCp949Lost.size() && ours == theirs) {
      return ::testing::AssertionSuccess();
    }
    std::string hex;
    for (const char c : in) {
      static constexpr std::string_view kDigits = "0123456789ABCDEF";
      hex.push_back(kDigits[static_cast<std::uint8_t>(c) >> 4]);
      hex.push_back(kDigits[static_cast<std::uint8_t>(c) & 0xF]);
      hex.push_back(' ');
    }
    return ::testing::AssertionFailure()
           << name << (decode ? " decoding " : " encoding ") << hex << ": " << our_bytes << " bytes to \""
           << ours << "\", glibc " << their_bytes << " to \"" << theirs << "\"";
  }

  std::string name;
  const TableConverter* decoder;
  const TableConverter* encoder;
  IconvOracle oracle_decoder;
  IconvOracle oracle_encoder;
};

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (const platform::CodePageTable& table : platform::CodePageTables()) names.emplace_back(table.name);
  return names;
}

class TableAgainstGlibc : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    pair_ = std::make_unique<Pair>(GetParam());
    ASSERT_NE(pair_->decoder, nullptr);
    ASSERT_NE(pair_->encoder, nullptr);
    ASSERT_TRUE(pair_->oracle_decoder.ok() && pair_->oracle_encoder.ok()) << "glibc has no " << GetParam();
  }
  std::unique_ptr<Pair> pair_;
};

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (const int byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

// Every byte, and every byte followed by every other: the double-byte codes, a lead byte
// with a trail it does not take, and a single-byte character before another.
TEST_P(TableAgainstGlibc, DecodesEveryOneAndTwoByteSequence) {
  for (int first = 0; first < 256; ++first) {
    ASSERT_TRUE(pair_->Same(true, Bytes({first})));
    if (first < 0x80) continue;  // ASCII is itself in every table, and ASCII pairs too
    for (int second = 0; second < 256; ++second) ASSERT_TRUE(pair_->Same(true, Bytes({first, second})));
  }
}

// The longer codes: EUC-JP's three-byte JIS X 0212 row (0x8F) and GB18030's four-byte
// range, with trail bytes just outside their ranges.
TEST_P(TableAgainstGlibc, DecodesEveryThreeAndFourByteSequence) {
  const std::string& name = GetParam();
  if (name == "EUC-JP") {
    for (int second = 0; second < 256; ++second) {
      for (int third = 0; third < 256; ++third) ASSERT_TRUE(pair_->Same(true, Bytes({0x8F, second, third})));
    }
  }
  if (name == "GB18030") {
    std::uint32_t step = 0;
    for (int first = 0x80; first <= 0xFF; ++first) {
      for (int second = 0x2F; second <= 0x3A; ++second) {
        for (int third = 0x80; third <= 0xFF; ++third) {
          for (int fourth = 0x2F; fourth <= 0x3A; ++fourth) {
            if (++step % kStride != 0) continue;
            ASSERT_TRUE(pair_->Same(true, Bytes({first, second, third, fourth})));
          }
        }
      }
    }
  }
}

// Every code point of the basic plane, and a spread beyond it (each plane's first and last
// and every 97th between).
TEST_P(TableAgainstGlibc, EncodesEveryBasicCodePointAndASpreadOfOthers) {
  std::string utf8;
  for (char32_t c = 0; c < 0x10000; c += (c % kStride == 0 ? 1 : kStride)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no character: the reader refuses its UTF-8 form
    utf8.clear();
    platform::utf8::Append(c, utf8);
    ASSERT_TRUE(pair_->Same(false, utf8));
  }
  for (char32_t c = 0x10000; c <= platform::utf8::kMaxCodePoint; c += 97) {
    for (const char32_t each : {c, static_cast<char32_t>(c | 0xFFFF)}) {
      utf8.clear();
      platform::utf8::Append(each, utf8);
      ASSERT_TRUE(pair_->Same(false, utf8));
    }
  }
}

// Random texts of valid codes, stray bytes and cut codes, taken as CodePage and Cp932 take
// them: converted from each place the last conversion stopped, one byte skipped there.
TEST_P(TableAgainstGlibc, RandomTextsConvertAlikeFromEveryStop) {
  std::mt19937 random(20261214);
  // Pieces: the bytes of characters that decode, found by encoding code points; every
  // combining mark of Latin and Hebrew, which CP1258 and CP1255 compose.
  std::vector<std::string> characters;
  std::vector<std::string> utf8_characters;
  for (char32_t c = 0x20; c < 0x10000; c += (c >= 0x300 && c < 0x370) || (c >= 0x5B0 && c < 0x5C8) ? 1 : 7) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    platform::utf8::Append(c, utf8);
    std::string bytes;
    if (pair_->encoder->Convert(utf8.data(), utf8.size(), bytes, 4) == utf8.size()) {
      characters.push_back(bytes);
      utf8_characters.push_back(utf8);
    }
  }
  ASSERT_FALSE(characters.empty());
  const int kTexts = 400 / static_cast<int>(kStride);
  for (int text = 0; text < kTexts; ++text) {
    std::string bytes;
    std::string utf8;
    const std::size_t pieces = random() % 12;
    for (std::size_t i = 0; i < pieces; ++i) {
      const std::size_t pick = random() % characters.size();
      switch (random() % 6) {
        case 0:
          bytes.push_back(static_cast<char>(random() % 256));
          utf8.push_back(static_cast<char>(random() % 256));
          break;
        case 1:
          bytes.append(characters[pick].substr(0, characters[pick].size() - 1));
          utf8.append(utf8_characters[pick].substr(0, utf8_characters[pick].size() - 1));
          break;
        case 2:
          bytes.push_back(static_cast<char>('a' + random() % 26));
          utf8.push_back(bytes.back());
          break;
        default:
          bytes.append(characters[pick]);
          utf8.append(utf8_characters[pick]);
      }
    }
    for (const bool decode : {true, false}) {
      const std::string& in = decode ? bytes : utf8;
      for (std::size_t at = 0; at < in.size();) {
        ASSERT_TRUE(pair_->Same(decode, std::string_view(in).substr(at)));
        std::string ignored;
        const TableConverter* converter = decode ? pair_->decoder : pair_->encoder;
        at += converter->Convert(in.data() + at, in.size() - at, ignored, 3) + 1;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCodePage, TableAgainstGlibc, ::testing::ValuesIn(TableNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name;
                           for (const char c : param.param) name.push_back(c == '-' ? '_' : c);
                           return name;
                         });

#else

TEST(TableAgainstGlibc, LinuxOnly) {
  GTEST_SKIP() << "glibc's iconv, the tables' source, is compared on Linux";
}

#endif

}  // namespace
