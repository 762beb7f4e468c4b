#pragma once
// Work cut into numbered blocks, made on two threads and handed over strictly in block order
// on the calling thread: the calling thread makes the even blocks and the helper the odd
// ones, a bounded number of them ahead, so that what the calling thread does with a block
// (writes it) overlaps the making of the next.  The outcome is the one a single thread
// making and handing over block after block would give: the first block that fails (in
// block order) ends the work, and nothing after it is handed over.

#include <cstddef>
#include <functional>

namespace common {

struct BlockWork {
  // Makes block b into the lane's buffer; lane 0 is the calling thread, 1 the helper.
  // False: the block cannot be made (its reason is the caller's to keep, per lane).
  std::function<bool(std::size_t block, int lane, int slot)> make;
  // Hands block b over, made by lane in slot; called on the calling thread, in block order.
  std::function<bool(std::size_t block, int lane, int slot)> hand_over;
};

// Blocks a lane may hold made and not yet handed over: the buffers each lane needs.
inline constexpr int kSlotsPerLane = 2;

// Outcome of RunOrderedBlocks.
struct BlocksOutcome {
  bool ok = true;
  // The first block that failed; lane that failed to make it, or -1 when its hand-over
  // failed.
  std::size_t failed_block = 0;
  int failed_lane = -1;
};

// Runs blocks [0, blocks).  With two_threads false, or without a thread to be had, every
// block is made on the calling thread (lane 0, slot 0).  A block the helper could not make
// for want of memory is made again on the calling thread.
BlocksOutcome RunOrderedBlocks(std::size_t blocks, const BlockWork& work, bool two_threads);

}  // namespace common
