#pragma once
// Work cut into numbered blocks, made on two threads and handed over strictly in block order
// on the calling thread: each thread takes the next block not yet taken, at most a fixed
// number of blocks ahead of the last handed over, so that what the calling thread does with
// a block (writes it) overlaps the making of the next, and a helper that gets no core holds
// up one block at most.  The outcome is the one a single thread making and handing over
// block after block would give: the first block that fails (in block order) ends the work,
// and nothing after it is handed over.

#include <cstddef>
#include <functional>

namespace common {

struct BlockWork {
  // Makes block b into the buffer of slot; lane 0 is the calling thread, 1 the helper (for
  // what each thread keeps for itself).  False: the block cannot be made (its reason is the
  // caller's to keep, per lane).
  std::function<bool(std::size_t block, int lane, int slot)> make;
  // Hands block b over, made by lane in slot; called on the calling thread, in block order.
  std::function<bool(std::size_t block, int lane, int slot)> hand_over;
};

// Blocks made or being made and not yet handed over: the buffers (slots) the work needs.
// Block b goes into slot b % kBlocksInFlight.
inline constexpr int kBlocksInFlight = 4;

// Outcome of RunOrderedBlocks.
struct BlocksOutcome {
  bool ok = true;
  // The first block that failed; lane that failed to make it, or -1 when its hand-over
  // failed.
  std::size_t failed_block = 0;
  int failed_lane = -1;
};

// Runs blocks [0, blocks).  With two_threads false, or without a thread to be had, every
// block is made on the calling thread (lane 0).  A block the helper could not make for want
// of memory is made again on the calling thread.
BlocksOutcome RunOrderedBlocks(std::size_t blocks, const BlockWork& work, bool two_threads);

}  // namespace common
