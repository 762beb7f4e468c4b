#include "driver/BatchCompute.h"

#include <algorithm>
#include <thread>

#include "survey/PlaneToGeographic.h"

namespace basMain {
namespace {

// Below this a batch is computed on the calling thread: a thread costs more than it saves.
constexpr std::size_t kLinesPerThreadAtLeast = 8192;
// More threads than this would only wait on the memory they share.
constexpr unsigned kMaxThreads = 8;

}  // namespace

bool HasSomethingToTell(const SurveyLine& line) {
  return !line.failures.empty() || !line.warnings.empty() || line.start.fault || line.end.fault ||
         survey::ReachedLastPass(line.start.passes) || survey::ReachedLastPass(line.end.passes);
}

void ComputeBatch(std::size_t count, const std::function<LineInput(std::size_t)>& input_at, std::int32_t zone,
                  std::vector<StoredLine>& kept, std::vector<std::size_t>& to_tell) {
  kept.resize(count);
  to_tell.clear();
  // Each thread computes one contiguous share and marks its lines to tell; a thread that
  // fails (out of memory) leaves its share for the caller to tell, which computes them
  // again on its own thread and meets the failure there.
  std::vector<std::uint8_t> tell(count, 0);
  const auto compute_share = [&](std::size_t begin, std::size_t end) {
    SurveyLine line;
    std::size_t k = begin;
    try {
      for (; k < end; ++k) {
        const LineInput input = input_at(k);
        ComputeSurveyLine(input, zone, line);
        kept[k] = KeepForStoring(line, input);
        tell[k] = HasSomethingToTell(line) ? 1 : 0;
      }
    } catch (...) {
      std::fill(tell.begin() + static_cast<std::ptrdiff_t>(k),
                tell.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{1});
    }
  };
  const unsigned cores = std::max(1U, std::min(std::thread::hardware_concurrency(), kMaxThreads));
  const std::size_t threads =
      std::max<std::size_t>(1, std::min<std::size_t>(cores, count / kLinesPerThreadAtLeast));
  std::vector<std::thread> helpers;
  const std::size_t share = (count + threads - 1) / threads;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t begin = std::min(count, t * share);
    const std::size_t end = std::min(count, begin + share);
    try {
      helpers.emplace_back(compute_share, begin, end);
    } catch (...) {
      compute_share(begin, end);  // no thread to be had: this one does it
    }
  }
  compute_share(0, std::min(count, share));
  for (std::thread& helper : helpers) helper.join();
  for (std::size_t k = 0; k < count; ++k) {
    if (tell[k] != 0) to_tell.push_back(k);
  }
}

}  // namespace basMain
