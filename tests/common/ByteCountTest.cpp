// The byte count eight bytes at a time against std::count: every length and position around
// the word, the bytes next to the one counted (a borrow or carry between bytes would count
// them), long runs that fill a lane's count, and random texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "common/ByteCount.h"

namespace {

std::size_t Expected(const std::string& text, char byte) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), byte));
}

TEST(ByteCount, EveryLengthAndPosition) {
  for (const char byte : {'\n', '\0', '\x7F', '\x80', '\xFF', '\x01'}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        // The byte once, among its neighbours in value.
        std::string text(length, static_cast<char>(byte + 1));
        for (std::size_t k = 0; k < length; k += 2) text[k] = static_cast<char>(byte - 1);
        text[at] = byte;
        ASSERT_EQ(bytecount::Count(text, byte), 1U)
            << "byte " << static_cast<int>(byte) << " length " << length << " at " << at;
      }
      const std::string all(length, byte);
      ASSERT_EQ(bytecount::Count(all, byte), length);
    }
  }
  EXPECT_EQ(bytecount::Count({}, '\n'), 0U);
}

TEST(ByteCount, LongRunsAndRandomTexts) {
  // Past the 255 words one lane counts before the lanes are summed.
  for (const std::size_t length : {2039U, 2040U, 2041U, 4096U, 100003U}) {
    const std::string all(length, '\n');
    EXPECT_EQ(bytecount::Count(all, '\n'), length);
    EXPECT_EQ(bytecount::Count(all, 'x'), 0U);
  }
  std::mt19937 random(20261214);
  for (int round = 0; round < 200; ++round) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 5000)(random), '\0');
    const int alphabet = round % 2 == 0 ? 256 : 4;  // few values: many of each
    for (char& c : text) c = static_cast<char>(std::uniform_int_distribution<int>(0, alphabet - 1)(random));
    for (const char byte : {'\0', '\x01', '\n', '\xFF'}) {
      ASSERT_EQ(bytecount::Count(text, byte), Expected(text, byte)) << "round " << round;
    }
  }
}

}  // namespace
