#include "common/OrderedBlocks.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace common {
namespace {

enum class State : std::uint8_t {
  kTaken,   // being made
  kMade,    // ready to hand over
  kFailed,  // make said no: the work ends there
  kLeft,    // the helper could not make it (it threw): the calling thread makes it
};

// What the two threads share, under the mutex.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::array<State, kBlocksInFlight> states{};  // of the blocks in flight, by slot
  std::array<int, kBlocksInFlight> lanes{};     // the lane that made each
  std::size_t next = 0;                         // the first block not yet taken
  std::size_t handed_over = 0;                  // blocks handed over
  bool stop = false;                            // the calling thread wants no more
  // A block failed: none is taken after it, so that each thread fails one block at most
  // (and what it keeps of the failure is that block's).
  bool failed = false;

  // Under the lock: whether a block may be taken now (one left, and a free slot for it).
  bool CanTake(std::size_t blocks) const {
    return !failed && next < blocks && next < handed_over + kBlocksInFlight;
  }
  // Under the lock: takes the next block.
  std::size_t Take() {
    states[next % kBlocksInFlight] = State::kTaken;
    return next++;
  }
};

int SlotOf(std::size_t block) { return static_cast<int>(block % kBlocksInFlight); }

void HelpMake(std::size_t blocks, const BlockWork& work, Shared& shared) {
  for (;;) {
    std::size_t block = 0;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] {
        return shared.stop || shared.failed || shared.next >= blocks || shared.CanTake(blocks);
      });
      if (shared.stop || shared.failed || shared.next >= blocks) return;
      block = shared.Take();
    }
    State made = State::kLeft;
    try {
      made = work.make(block, 1, SlotOf(block)) ? State::kMade : State::kFailed;
    } catch (...) {
      made = State::kLeft;
    }
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      shared.states[block % kBlocksInFlight] = made;
      shared.lanes[block % kBlocksInFlight] = 1;
      shared.failed = shared.failed || made == State::kFailed;
    }
    shared.changed.notify_all();
    if (made != State::kMade) return;  // failed, or short of memory: the calling thread does the rest
  }
}

}  // namespace

BlocksOutcome RunOrderedBlocks(std::size_t blocks, const BlockWork& work, bool two_threads) {
  BlocksOutcome outcome;
  const auto fail = [&](std::size_t block, int lane) {
    outcome.ok = false;
    outcome.failed_block = block;
    outcome.failed_lane = lane;
  };
  if (!two_threads || blocks < 2) {
    for (std::size_t block = 0; block < blocks && outcome.ok; ++block) {
      if (!work.make(block, 0, SlotOf(block))) {
        fail(block, 0);
      } else if (!work.hand_over(block, 0, SlotOf(block))) {
        fail(block, -1);
      }
    }
    return outcome;
  }

  Shared shared;
  std::thread helper;
  try {
    helper = std::thread(HelpMake, blocks, std::cref(work), std::ref(shared));
  } catch (const std::system_error&) {
    return RunOrderedBlocks(blocks, work, false);
  }
  const auto stop = [&] {
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stop = true;
    }
    shared.changed.notify_all();
    helper.join();
  };
  // Makes block (taken under the lock, released here) on this thread and records it.
  const auto make_here = [&](std::unique_lock<std::mutex>& lock, std::size_t block) {
    lock.unlock();
    const State made = work.make(block, 0, SlotOf(block)) ? State::kMade : State::kFailed;
    lock.lock();
    shared.states[block % kBlocksInFlight] = made;
    shared.lanes[block % kBlocksInFlight] = 0;
    shared.failed = shared.failed || made == State::kFailed;
    return made;
  };
  try {
    for (std::size_t block = 0; block < blocks && outcome.ok; ++block) {
      std::unique_lock<std::mutex> lock(shared.mutex);
      State state = State::kTaken;
      for (;;) {
        if (block >= shared.next) {
          state = make_here(lock, shared.Take());  // the helper has not come to it
          break;
        }
        state = shared.states[block % kBlocksInFlight];
        if (state == State::kLeft) {
          shared.states[block % kBlocksInFlight] = State::kTaken;
          state = make_here(lock, block);
          break;
        }
        if (state != State::kTaken) break;
        // Taken by the helper and not made yet: a later block is made here meanwhile.
        if (shared.CanTake(blocks)) {
          make_here(lock, shared.Take());
        } else {
          shared.changed.wait(lock);
        }
      }
      const int lane = shared.lanes[block % kBlocksInFlight];
      lock.unlock();
      if (state == State::kFailed) {
        fail(block, lane);
      } else if (!work.hand_over(block, lane, SlotOf(block))) {
        fail(block, -1);
      }
      lock.lock();
      ++shared.handed_over;
      lock.unlock();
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
