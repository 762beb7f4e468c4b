// Blocks made on two threads come out in block order, and the first failure in block order
// ends the work as it would on one thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <thread>
#include <vector>

#include "common/OrderedBlocks.h"

namespace {

constexpr std::size_t kBlocks = 41;
constexpr std::size_t kNone = SIZE_MAX;
constexpr std::chrono::microseconds kMakeTime{20};

// What one run of kBlocks blocks did: the blocks handed over, in order, each checked
// against the slot it was made in.
struct BlocksRun {
  std::vector<std::size_t> handed_over;
  common::BlocksOutcome outcome;
  bool slots_held_their_block = true;
  // A thread made a block that comes after one it failed to make.  (A block before it, left
  // by the helper when it threw, is still made there, as one thread would have made it.)
  bool made_after_failing = false;
};

// Blocks make_fails and 2 * make_fails + 1 cannot be made.

BlocksRun RunBlocks(bool two_threads, std::size_t make_fails, std::size_t helper_throws,
                    std::size_t hand_over_fails) {
  BlocksRun run;
  std::array<std::atomic<std::size_t>, common::kBlocksInFlight> made{};
  common::BlockWork work;
  std::array<std::size_t, 2> lane_failed{kNone, kNone};  // each only touched by its own thread
  std::atomic<bool> made_after_failing{false};
  work.make = [&](std::size_t block, int lane, int slot) {
    if (lane == 1 && block >= helper_throws) throw std::bad_alloc();  // then it stops
    made[static_cast<std::size_t>(slot)] = block;
    std::this_thread::sleep_for(kMakeTime);  // long enough for both threads to take blocks
    std::size_t& failed = lane_failed[static_cast<std::size_t>(lane)];
    if (failed != kNone && block > failed) made_after_failing = true;
    const bool fails = block == make_fails || (make_fails != kNone && block == 2 * make_fails + 1);
    if (fails) failed = std::min(failed, block);
    return !fails;
  };
  work.hand_over = [&](std::size_t block, int lane, int slot) {
    if (made[static_cast<std::size_t>(slot)] != block || lane < 0 || lane > 1)
      run.slots_held_their_block = false;
    run.handed_over.push_back(block);
    return block != hand_over_fails;
  };
  run.outcome = common::RunOrderedBlocks(kBlocks, work, two_threads);
  run.made_after_failing = made_after_failing;
  return run;
}

TEST(OrderedBlocks, TwoThreadsGiveWhatOneGives) {
  enum class Fails { kNothing, kMake, kHandOver };
  const struct {
    const char* what;
    std::size_t make_fails, helper_throws, hand_over_fails;
    std::size_t handed_over;  // blocks handed over
    Fails fails;
  } cases[] = {
      {"every block", kNone, kNone, kNone, kBlocks, Fails::kNothing},
      {"an even block that cannot be made", 20, kNone, kNone, 20, Fails::kMake},
      {"an odd block that cannot be made", 21, kNone, kNone, 21, Fails::kMake},
      {"the first block", 0, kNone, kNone, 0, Fails::kMake},
      {"the last block", kBlocks - 1, kNone, kNone, kBlocks - 1, Fails::kMake},
      {"a hand-over that fails", kNone, kNone, 13, 14, Fails::kHandOver},
      {"the helper throws: the rest made here", kNone, 9, kNone, kBlocks, Fails::kNothing},
      {"the helper throws at once", kNone, 0, kNone, kBlocks, Fails::kNothing},
      {"the helper throws, then a block fails here", 30, 9, kNone, 30, Fails::kMake},
  };
  for (const auto& c : cases) {
    for (const bool two_threads : {false, true}) {
      for (int round = 0; round < 20; ++round) {  // the threads meet differently each time
        const BlocksRun run = RunBlocks(two_threads, c.make_fails, c.helper_throws, c.hand_over_fails);
        ASSERT_EQ(run.handed_over.size(), c.handed_over) << c.what << (two_threads ? ", two threads" : "");
        for (std::size_t k = 0; k < run.handed_over.size(); ++k) ASSERT_EQ(run.handed_over[k], k) << c.what;
        EXPECT_TRUE(run.slots_held_their_block) << c.what;
        EXPECT_FALSE(run.made_after_failing) << c.what;
        ASSERT_EQ(run.outcome.ok, c.fails == Fails::kNothing) << c.what;
        if (c.fails == Fails::kNothing) continue;
        EXPECT_EQ(run.outcome.failed_block, c.fails == Fails::kMake ? c.make_fails : c.hand_over_fails)
            << c.what;
        if (c.fails == Fails::kHandOver) {
          EXPECT_EQ(run.outcome.failed_lane, -1) << c.what;
        } else {
          EXPECT_TRUE(run.outcome.failed_lane == 0 || (two_threads && run.outcome.failed_lane == 1))
              << c.what;
        }
      }
    }
  }
}

}  // namespace
