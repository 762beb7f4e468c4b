#include "driver/BatchCompute.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "driver/RunProgress.h"
#include "survey/PlaneToGeographic.h"

namespace basMain {
namespace {

// Below this a batch is computed on the calling thread: a thread costs more than it saves.
constexpr std::size_t kLinesPerThreadAtLeast = 8192;
// More threads than this would only wait on the memory they share.
constexpr unsigned kMaxThreads = 8;
// Lines between two counts for the progress: a shared counter touched per line would cost
// more than the line.
constexpr std::size_t kLinesPerProgressCount = 1024;

}  // namespace

bool HasSomethingToTell(const SurveyLine& line) {
  return !line.failures.empty() || !line.warnings.empty() || line.start.fault || line.end.fault ||
         survey::ReachedLastPass(line.start.passes) || survey::ReachedLastPass(line.end.passes);
}

ComputedBatch ComputeBatch(std::size_t count, const BatchInput& input_at, std::int32_t zone,
                           bool keep_every_line, std::span<StoredLine> kept, RunProgress* progress) {
  ComputedBatch batch;
  batch.input_at_ = input_at;
  batch.zone_ = zone;
  batch.tell_.assign(count, 0);
  batch.kept_ = kept.first(count);
  // The processors are counted only where the lines could keep more than one busy: the
  // count reads a file of the system, which a run of a line or two does not need.
  const std::size_t most_threads = count / kLinesPerThreadAtLeast;
  const unsigned cores =
      most_threads > 1 ? std::max(1U, std::min(std::thread::hardware_concurrency(), kMaxThreads)) : 1U;
  const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(cores, most_threads));
  const std::size_t share_lines = (count + threads - 1) / threads;
  batch.shares_.resize(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    batch.shares_[t].begin = std::min(count, t * share_lines);
    batch.shares_[t].end = std::min(count, batch.shares_[t].begin + share_lines);
  }
  std::vector<std::uint8_t>& tell = batch.tell_;
  // Each thread computes one share and keeps what is to be told or reported of it; a thread
  // that fails (out of memory) leaves its share to be computed again when it is read, and
  // every line of it from the failure on marked to tell, where the failure is met again.
  const auto compute_share = [&](ComputedBatch::Share& share, bool calling_thread) {
    SurveyLine line;
    std::size_t k = share.begin;
    try {
      for (; k < share.end; ++k) {
        const LineInput input = input_at(k);
        ComputeSurveyLine(input, zone, line);
        kept[k] = KeepForStoring(line, input);
        const bool to_tell = HasSomethingToTell(line);
        tell[k] = to_tell ? 1 : 0;
        if (to_tell) share.told.Add(k, line);
        if (keep_every_line) share.reported.Add(k, line);
        if (progress != nullptr && (k + 1 - share.begin) % kLinesPerProgressCount == 0) {
          progress->AddComputed(kLinesPerProgressCount);
          if (calling_thread) progress->Tick();
        }
      }
      if (progress != nullptr) progress->AddComputed((share.end - share.begin) % kLinesPerProgressCount);
      share.complete = true;
    } catch (...) {
      std::fill(tell.begin() + static_cast<std::ptrdiff_t>(k),
                tell.begin() + static_cast<std::ptrdiff_t>(share.end), std::uint8_t{1});
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(compute_share, std::ref(batch.shares_[t]), false);
    } catch (...) {
      compute_share(batch.shares_[t], true);  // no thread to be had: this one does it
    }
  }
  if (!batch.shares_.empty()) compute_share(batch.shares_[0], true);
  for (std::thread& helper : helpers) helper.join();
  return batch;
}

ComputedBatch ComputedBatchOf(std::size_t count, const BatchInput& input_at, std::int32_t zone,
                              std::span<StoredLine> kept, std::vector<std::uint8_t> tell,
                              RunProgress* progress) {
  ComputedBatch batch;
  batch.input_at_ = input_at;
  batch.zone_ = zone;
  batch.kept_ = kept.first(count);
  batch.tell_ = std::move(tell);
  // One share that no spool holds: its lines are computed again where they are read, and
  // kept again for storing, to the same.
  batch.shares_.emplace_back().end = count;
  if (progress != nullptr) progress->AddComputed(count);
  return batch;
}

void ComputedBatch::ReadShare(Share& share, bool every_line,
                              const std::function<void(std::size_t, const SurveyLine&)>& each) {
  LineSpool& spool = every_line ? share.reported : share.told;
  std::size_t next = share.begin;  // the first line not yet given
  if (share.complete && spool.Rewind()) {
    std::size_t k = 0;
    while (spool.Next(k, line_)) {
      each(k, line_);
      next = k + 1;
    }
    if (spool.usable()) return;
  }
  // Computed again from where the spool stopped giving lines; from where a failed thread
  // stopped, every line is marked to tell, so each of them is kept here for storing.
  for (std::size_t k = next; k < share.end; ++k) {
    if (!every_line && tell_[k] == 0) continue;
    const LineInput input = input_at_(k);
    ComputeSurveyLine(input, zone_, line_);
    if (!share.complete) kept_[k] = KeepForStoring(line_, input);
    each(k, line_);
  }
}

void ComputedBatch::ForEachToTell(const std::function<void(std::size_t, const SurveyLine&)>& each) {
  for (Share& share : shares_) ReadShare(share, false, each);
}

void ComputedBatch::ForEachLine(const std::function<void(std::size_t, const SurveyLine&)>& each) {
  for (Share& share : shares_) ReadShare(share, true, each);
}

}  // namespace basMain
