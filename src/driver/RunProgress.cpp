/*
 * Turns the counts of computed and written lines into progress text for the sink, at most once per
 * kUpdateSeconds. Workers add computed lines through an atomic counter, while the run's thread
 * sets written lines, calls Tick as it goes and calls Finish once at the end. Show clamps both
 * counts to the total and adds the elapsed time.
 */
#include "driver/RunProgress.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/MessageText.h"
#include "common/NumberText.h"
#include "platform/Clock.h"
#include "platform/Translation.h"

namespace basMain {
namespace {

// 1234567 as "1,234,567": a count a person reads at a glance.
std::string Grouped(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose distance from the end is a multiple of three: 1234567
    // gets commas before index 1 and index 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

}  // namespace

RunProgress::RunProgress(ProgressMode mode, bool terminal, std::size_t total_lines, std::string title,
                         Sink sink)
    : mode_(mode),
      in_place_(terminal && mode != ProgressMode::kJson),
      active_(mode == ProgressMode::kOn || mode == ProgressMode::kJson ||
              (mode == ProgressMode::kAuto && terminal)),
      total_(total_lines),
      title_(std::move(title)),
      sink_(std::move(sink)),
      // An inactive progress never reads the monotonic clock: its first reading costs a page
      // fault (the clock's page mapped into the process) that a plain run needs for nothing.
      started_(active_ ? platform::MonotonicSeconds() : 0.0),
      next_update_(started_ + (mode == ProgressMode::kAuto ? kQuietSeconds : 0.0)) {}

void RunProgress::Tick() {
  if (!active_) return;
  const double now = platform::MonotonicSeconds();
  // In auto mode the first deadline lies kQuietSeconds past the start, so a run that ends sooner
  // never draws.
  if (now < next_update_) return;
  next_update_ = now + kUpdateSeconds;
  Show();
}

void RunProgress::Finish() {
  if (!active_) return;
  // Auto mode draws no final update; its line is only cleared.
  if (mode_ != ProgressMode::kAuto) Show();
  if (drawn_ && in_place_) sink_(std::string_view(), true);
  drawn_ = false;
  active_ = false;
}

void RunProgress::Show() {
  // Both counts are capped at total_, so the percent never passes 100.
  const std::size_t computed = std::min(computed_.load(std::memory_order_relaxed), total_);
  const std::size_t written = std::min(written_, total_);
  const double seconds = std::max(0.0, platform::MonotonicSeconds() - started_);
  sink_(Text(computed, written, seconds), in_place_);
  drawn_ = true;
}

std::string RunProgress::Text(std::size_t computed, std::size_t written, double seconds) const {
  // Each line is computed, then written: half the work each.
  const double done_lines = (static_cast<double>(computed) + static_cast<double>(written)) / 2.0;
  // Zero lines reads as done. Otherwise the percent is rounded down: 10 computed and 9 written of
  // 10 lines give 95.
  const double percent = total_ == 0 ? 100.0 : std::floor(100.0 * done_lines / static_cast<double>(total_));
  const double per_second = seconds > 0.0 ? done_lines / seconds : 0.0;
  if (mode_ == ProgressMode::kJson) {
    return "{\"lines\":" + std::to_string(total_) + ",\"computed\":" + std::to_string(computed) +
           ",\"written\":" + std::to_string(written) + ",\"percent\":" + numtext::FormatFixed(percent, 0) +
           ",\"lines_per_second\":" + numtext::FormatFixed(per_second, 0) +
           ",\"seconds\":" + numtext::FormatFixed(seconds, 3) + "}";
  }
  return title_ + ": " +
         msgtext::Format(
             platform::Tr("{1} of {2} lines computed, {3} written ({4}%), {5} lines/s"),
             {Grouped(computed), Grouped(total_), Grouped(written), numtext::FormatFixed(percent, 0),
              Grouped(static_cast<std::size_t>(std::llround(per_second)))});
}

}  // namespace basMain
