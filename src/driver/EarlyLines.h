#pragma once
// The lines of an input computed while the input is still parsed: each block of lines the
// parser has read is queued and computed on a second core; when the second core is behind
// by kBlocksQueued blocks, the parser computes the oldest of them itself rather than wait,
// so both cores stay busy and the queue's memory stays bounded.  What each line stores and
// whether it has anything to tell are kept by line; nothing is told here: the run tells in
// input order once the whole input is known good, computing again the few lines it tells.
//
// Only for an input whose lines are every line of one user's batch: it is given up (and the
// run computes its lines afterwards, as without it) at the first line of names only, of a
// second user, or with a name unescaped out of the text, and when a thread or memory is
// not to be had.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver/KeptLines.h"
#include "driver/SurveyInput.h"

namespace basMain {

// Every line of an input, computed (EarlyLines).
struct EarlyComputed {
  KeptLines room;
  std::span<StoredLine> kept;      // what each line stores
  std::vector<std::uint8_t> tell;  // per line: 1 when it has something to tell
};

class EarlyLines final : public ParsedLines {
 public:
  // Blocks handed over and not yet taken: at most this many wait (about 1.2 MiB).
  static constexpr std::size_t kBlocksQueued = 4;
  // Below this many lines (as the parser reserved room for) nothing is computed early: a
  // thread costs more than it saves.
  static constexpr std::size_t kLinesAtLeast = 8192;

  // lines_at_least: the fewest lines computed early (tests take fewer).
  explicit EarlyLines(std::int32_t zone, std::size_t lines_at_least = kLinesAtLeast)
      : zone_(zone), lines_at_least_(lines_at_least) {}
  ~EarlyLines() override;
  EarlyLines(const EarlyLines&) = delete;
  EarlyLines& operator=(const EarlyLines&) = delete;

  void Parsed(const SurveyInput& input, std::size_t begin, std::size_t end) override;
  // Once the parse is over: computes what is still queued, and gives every one of the
  // input's line_count lines computed, or nothing when this was given up.
  std::optional<EarlyComputed> Finish(std::size_t line_count);

 private:
  struct Block {
    std::size_t begin = 0;  // the line of the input the first is
    std::vector<LineInput> lines;
  };
  // Whether Parsed may take these lines; their user is the first line's.
  bool Takes(const SurveyInput& input, std::size_t begin, std::size_t end);
  // Computes the block, then keeps its room for a block to come.
  void Compute(Block& block);
  void Work();  // the second core's: blocks from the queue until it is closed
  void GiveUp();
  void Stop();

  std::int32_t zone_;
  std::size_t lines_at_least_;
  bool started_ = false;
  bool given_up_ = false;            // the parsing thread's own; failed_ tells the worker's
  std::optional<std::string> user_;  // every line's, kept here as the input may move
  EarlyComputed computed_;
  std::mutex mutex_;
  std::condition_variable queued_;  // a block was queued, or the queue closed
  std::deque<Block> queue_;
  // The room of blocks computed, for the blocks to come: the same few pages serve the whole
  // input rather than fresh ones for every block.
  std::vector<std::vector<LineInput>> spare_;
  bool closed_ = false;
  bool failed_ = false;  // a block could not be computed
  std::thread worker_;
};

}  // namespace basMain
