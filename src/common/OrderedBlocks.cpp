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

// Records what became of a block and on which lane (under the lock).
void Record(Shared& shared, std::size_t block, State made, int lane) {
  shared.states[block % kBlocksInFlight] = made;
  shared.lanes[block % kBlocksInFlight] = lane;
  shared.failed = shared.failed || made == State::kFailed;
}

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
      Record(shared, block, made, 1);
    }
    shared.changed.notify_all();
    if (made != State::kMade) return;  // failed, or short of memory: the calling thread does the rest
  }
}

// Makes block (taken under the lock, released here) on the calling thread and records it.
State MakeHere(Shared& shared, std::unique_lock<std::mutex>& lock, const BlockWork& work, std::size_t block) {
  lock.unlock();
  const State made = work.make(block, 0, SlotOf(block)) ? State::kMade : State::kFailed;
  lock.lock();
  Record(shared, block, made, 0);
  return made;
}

// Under the lock: waits until block is made or failed, making it here when the helper has not
// come to it or left it, and making later blocks here while the helper is on it.
State AwaitBlock(Shared& shared, std::unique_lock<std::mutex>& lock, const BlockWork& work, std::size_t block,
                 std::size_t blocks) {
  for (;;) {
    if (block >= shared.next) return MakeHere(shared, lock, work, shared.Take());  // not come to it
    const State state = shared.states[block % kBlocksInFlight];
    if (state == State::kLeft) {
      shared.states[block % kBlocksInFlight] = State::kTaken;
      return MakeHere(shared, lock, work, block);
    }
    if (state != State::kTaken) return state;
    if (shared.CanTake(blocks)) {
      MakeHere(shared, lock, work, shared.Take());
    } else {
      shared.changed.wait(lock);
    }
  }
}

void Fail(BlocksOutcome& outcome, std::size_t block, int lane) {
  outcome.ok = false;
  outcome.failed_block = block;
  outcome.failed_lane = lane;
}

BlocksOutcome RunOnThisThread(std::size_t blocks, const BlockWork& work) {
  BlocksOutcome outcome;
  for (std::size_t block = 0; block < blocks && outcome.ok; ++block) {
    if (!work.make(block, 0, SlotOf(block))) {
      Fail(outcome, block, 0);
    } else if (!work.hand_over(block, 0, SlotOf(block))) {
      Fail(outcome, block, -1);
    }
  }
  return outcome;
}

// Hands the blocks over in order while the helper makes what it can take.
BlocksOutcome HandOverInOrder(std::size_t blocks, const BlockWork& work, Shared& shared) {
  BlocksOutcome outcome;
  for (std::size_t block = 0; block < blocks && outcome.ok; ++block) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    const State state = AwaitBlock(shared, lock, work, block, blocks);
    const int lane = shared.lanes[block % kBlocksInFlight];
    lock.unlock();
    if (state == State::kFailed) {
      Fail(outcome, block, lane);
    } else if (!work.hand_over(block, lane, SlotOf(block))) {
      Fail(outcome, block, -1);
    }
    lock.lock();
    ++shared.handed_over;
    lock.unlock();
    shared.changed.notify_all();
  }
  return outcome;
}

}  // namespace

BlocksOutcome RunOrderedBlocks(std::size_t blocks, const BlockWork& work, bool two_threads) {
  if (!two_threads || blocks < 2) return RunOnThisThread(blocks, work);
  Shared shared;
  std::thread helper;
  try {
    helper = std::thread(HelpMake, blocks, std::cref(work), std::ref(shared));
  } catch (const std::system_error&) {
    return RunOnThisThread(blocks, work);
  }
  const auto stop = [&] {
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stop = true;
    }
    shared.changed.notify_all();
    helper.join();
  };
  BlocksOutcome outcome;
  try {
    outcome = HandOverInOrder(blocks, work, shared);
  } catch (...) {
    stop();
    throw;
  }
  stop();
  return outcome;
}

}  // namespace common
