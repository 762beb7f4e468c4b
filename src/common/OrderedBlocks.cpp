#include "common/OrderedBlocks.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace common {
namespace {

enum class Made : std::uint8_t {
  kOk,      // ready to hand over
  kFailed,  // make said no: the work ends there
  kLeft,    // the helper could not make it (it threw): the calling thread makes it
};

struct Slot {
  std::size_t block = SIZE_MAX;  // the helper block it holds, SIZE_MAX for none
  Made made = Made::kOk;
};

// What the two threads share, under the mutex.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::array<Slot, kSlotsPerLane> slots;
  std::size_t released = 0;  // helper blocks handed over (or taken back) by the calling thread
  bool stop = false;         // the calling thread wants no more
  bool helper_done = false;  // the helper makes no more
};

void MakeOddBlocks(std::size_t blocks, const BlockWork& work, Shared& shared) {
  for (std::size_t i = 0; 2 * i + 1 < blocks; ++i) {
    const std::size_t block = 2 * i + 1;
    const int slot = static_cast<int>(i % kSlotsPerLane);
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] { return shared.stop || i < shared.released + kSlotsPerLane; });
      if (shared.stop) break;
    }
    Made made = Made::kLeft;
    try {
      made = work.make(block, 1, slot) ? Made::kOk : Made::kFailed;
    } catch (...) {
      made = Made::kLeft;
    }
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      shared.slots[static_cast<std::size_t>(slot)] = {block, made};
    }
    shared.changed.notify_all();
    if (made != Made::kOk) break;
  }
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.helper_done = true;
  }
  shared.changed.notify_all();
}

}  // namespace

BlocksOutcome RunOrderedBlocks(std::size_t blocks, const BlockWork& work, bool two_threads) {
  BlocksOutcome outcome;
  const auto fail = [&](std::size_t block, int lane) {
    outcome.ok = false;
    outcome.failed_block = block;
    outcome.failed_lane = lane;
    return outcome;
  };
  const auto here = [&](std::size_t block) {
    if (!work.make(block, 0, 0)) return fail(block, 0);
    if (!work.hand_over(block, 0, 0)) return fail(block, -1);
    return outcome;
  };
  const auto alone = [&] {
    for (std::size_t block = 0; block < blocks && outcome.ok; ++block) here(block);
    return outcome;
  };
  if (!two_threads || blocks < 2) return alone();

  Shared shared;
  std::thread helper;
  try {
    helper = std::thread(MakeOddBlocks, blocks, std::cref(work), std::ref(shared));
  } catch (const std::system_error&) {
    return alone();
  }
  const auto stop = [&] {
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stop = true;
    }
    shared.changed.notify_all();
    helper.join();
  };
  try {
    for (std::size_t block = 0; block < blocks && outcome.ok; ++block) {
      if (block % 2 == 0) {
        here(block);
        continue;
      }
      const std::size_t slot = (block / 2) % kSlotsPerLane;
      Slot held;
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.slots[slot].block == block || shared.helper_done; });
        held = shared.slots[slot];
      }
      if (held.block != block || held.made == Made::kLeft) {
        here(block);  // the helper stopped short of it
      } else if (held.made == Made::kFailed) {
        fail(block, 1);
      } else if (!work.hand_over(block, 1, static_cast<int>(slot))) {
        fail(block, -1);
      }
      {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        ++shared.released;
      }
      shared.changed.notify_all();
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
  return outcome;
}

}  // namespace common
