#include "driver/EarlyLines.h"

#include <system_error>
#include <utility>

#include "driver/BatchCompute.h"

namespace basMain {

EarlyLines::~EarlyLines() { Stop(); }

bool EarlyLines::Takes(const SurveyInput& input, std::size_t begin, std::size_t end) {
  const std::size_t text_bytes = input.All().size();
  // Views of the text stay where they are when the input moves; unescaped fields may not.
  const auto in_text = [&](TextSpan span) { return span.offset < text_bytes; };
  const InputLines& lines = input.lines();
  for (std::size_t k = begin; k < end; ++k) {
    const InputLine& line = lines[k];
    if (line.by_name || !in_text(line.start_name) || !in_text(line.end_name)) return false;
    if (input.CommandLineUser()) {
      if (!user_) user_ = *input.CommandLineUser();
      continue;
    }
    if (!in_text(line.user)) return false;
    const std::string_view user = input.Text(line.user);
    if (!user_) user_ = std::string(user);
    if (user != *user_) return false;
  }
  return true;
}

void EarlyLines::Parsed(const SurveyInput& input, std::size_t begin, std::size_t end) {
  if (given_up_) return;
  try {
    if (!started_) {
      // The room the parser reserved is the most lines there can be.
      const std::size_t most_lines = input.lines().capacity();
      if (most_lines < lines_at_least_) {
        given_up_ = true;
        return;
      }
      computed_.kept = computed_.room.Resize(most_lines);
      computed_.tell.assign(most_lines, 0);
      spare_.reserve(kBlocksQueued + 2);  // kept within, so that keeping a block's room never allocates
      worker_ = std::thread(&EarlyLines::Work, this);
      started_ = true;
    }
    if (end > computed_.kept.size() || !Takes(input, begin, end)) {
      GiveUp();
      return;
    }
    Block block;
    block.begin = begin;
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        block.lines = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    block.lines.reserve(end - begin);
    for (std::size_t k = begin; k < end; ++k) {
      const InputLine& line = input.lines()[k];
      block.lines.push_back({*user_, input.Text(line.start_name), line.start_northing_m, line.start_easting_m,
                             input.Text(line.end_name), line.end_northing_m, line.end_easting_m});
    }
    std::optional<Block> own;  // the oldest, when the second core is that far behind
    {
      const std::lock_guard lock(mutex_);
      if (queue_.size() >= kBlocksQueued) {
        own.emplace(std::move(queue_.front()));
        queue_.pop_front();
      }
      queue_.push_back(std::move(block));
    }
    queued_.notify_one();
    if (own) Compute(*own);
  } catch (const std::bad_alloc&) {
    GiveUp();
  } catch (const std::system_error&) {  // no thread to be had
    GiveUp();
  }
}

void EarlyLines::Compute(Block& block) {
  try {
    SurveyLine line;
    for (std::size_t j = 0; j < block.lines.size(); ++j) {
      const LineInput& input = block.lines[j];
      ComputeSurveyLine(input, zone_, line);
      computed_.kept[block.begin + j] = KeepForStoring(line, input);
      computed_.tell[block.begin + j] = HasSomethingToTell(line) ? 1 : 0;
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    failed_ = true;
  }
  block.lines.clear();
  const std::lock_guard lock(mutex_);
  // No more than can be in use at once: the queue's, the parser's and the second core's.
  if (spare_.size() < kBlocksQueued + 2) spare_.push_back(std::move(block.lines));
}

void EarlyLines::Work() {
  while (true) {
    Block block;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;
      block = std::move(queue_.front());
      queue_.pop_front();
    }
    Compute(block);
  }
}

void EarlyLines::Stop() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  queued_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void EarlyLines::GiveUp() {
  given_up_ = true;
  {
    const std::lock_guard lock(mutex_);
    queue_.clear();
  }
  Stop();
  computed_ = EarlyComputed{};  // its room is the run's again
}

std::optional<EarlyComputed> EarlyLines::Finish(std::size_t line_count) {
  if (!started_ || given_up_) {
    Stop();
    return std::nullopt;
  }
  // What is queued is taken by both cores.
  while (true) {
    Block block;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      block = std::move(queue_.front());
      queue_.pop_front();
    }
    Compute(block);
  }
  Stop();
  if (failed_ || line_count > computed_.kept.size()) return std::nullopt;
  EarlyComputed out = std::move(computed_);
  out.kept = out.kept.first(line_count);
  out.tell.resize(line_count);
  return out;
}

}  // namespace basMain
