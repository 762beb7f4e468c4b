// The one buffered writer of the layer files: whatever mix of small pieces and long runs
// goes in, the sink receives the same bytes in order, never a piece over the buffer's size
// unless it was handed over directly; a failed hand-over fails every later call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/BufferedSink.h"

namespace {

class Recorder final : public platform::ByteSink {
 public:
  bool Put(std::span<const std::uint8_t> bytes) override {
    if (puts_left_ == 0) return false;
    --puts_left_;
    pieces.push_back(bytes.size());
    all.insert(all.end(), bytes.begin(), bytes.end());
    return true;
  }
  void FailAfter(int puts) { puts_left_ = puts; }
  std::vector<std::size_t> pieces;
  std::vector<std::uint8_t> all;

 private:
  int puts_left_ = 1 << 30;
};

std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

struct Piece {
  std::size_t room;    // bytes written through Room, or 0
  std::size_t append;  // bytes through Append, or 0
};

TEST(BufferedSink, KeepsTheBytesInOrderWhateverTheMix) {
  constexpr std::size_t kCapacity = 16;
  constexpr std::size_t kDirect = 8;
  const std::vector<std::vector<Piece>> mixes = {
      {{4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0}},  // fills exactly, then one more
      {{0, 3}, {0, 20}, {5, 0}},                 // a long run between short ones goes direct
      {{15, 0}, {0, 7}, {0, 7}, {1, 0}},         // short runs cross the buffer's end
      {{0, 0}, {0, kDirect}, {16, 0}},           // empty, exactly the direct size, a full buffer
  };
  for (std::size_t m = 0; m < mixes.size(); ++m) {
    Recorder recorder;
    platform::BufferedSink out(recorder, kCapacity);
    std::vector<std::uint8_t> expected;
    std::uint8_t next = 0;
    for (const Piece& piece : mixes[m]) {
      const std::vector<std::uint8_t> bytes = Counting(piece.room + piece.append, next);
      next = static_cast<std::uint8_t>(next + bytes.size());
      expected.insert(expected.end(), bytes.begin(), bytes.end());
      if (piece.room != 0) {
        std::uint8_t* at = out.Room(piece.room);
        ASSERT_NE(at, nullptr) << m;
        std::memcpy(at, bytes.data(), bytes.size());
      } else {
        ASSERT_TRUE(out.Append(bytes, kDirect)) << m;
      }
    }
    ASSERT_TRUE(out.Flush()) << m;
    EXPECT_EQ(recorder.all, expected) << m;
    for (const std::size_t size : recorder.pieces) {
      EXPECT_TRUE(size <= kCapacity || size >= kDirect) << m << ": a piece of " << size;
    }
  }
}

TEST(BufferedSink, AFailedHandOverFailsWhatFollows) {
  Recorder recorder;
  recorder.FailAfter(0);
  platform::BufferedSink out(recorder, 4);
  ASSERT_NE(out.Room(4), nullptr);  // fits: nothing handed over yet
  EXPECT_EQ(out.Room(1), nullptr);  // the full buffer's hand-over fails
  EXPECT_FALSE(out.Append(Counting(2, 0), 8));
  EXPECT_FALSE(out.Flush());
  EXPECT_TRUE(recorder.all.empty());
}

}  // namespace
