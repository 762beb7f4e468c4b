#pragma once
// The progress of a run's lines: how many are computed and written, of how many, how fast.
// On a terminal a run that has gone on for about a second shows it as one line redrawn in
// place; --progress shows it from the start wherever standard error goes (as lines of their
// own where it is no terminal), --progress=json as one JSON object a line for a program that
// drives this one, and --no-progress never.  Times come from platform::MonotonicSeconds.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace basMain {

enum class ProgressMode {
  kAuto,  // on a terminal, once the run has gone on for kQuietSeconds
  kOn,    // --progress
  kOff,   // --no-progress
  kJson,  // --progress=json
};

class RunProgress {
 public:
  // Shows text: redrawn over the last text when in_place (an empty text then clears it),
  // else as a line of its own.
  using Sink = std::function<void(std::string_view text, bool in_place)>;

  // A run shorter than this shows no progress of its own accord (seconds).
  static constexpr double kQuietSeconds = 1.0;
  // At most one update in this time (seconds): often enough to see it move, seldom enough
  // to cost nothing.
  static constexpr double kUpdateSeconds = 0.25;

  // terminal: standard error is a terminal.  total_lines: the run's lines.  title: in front
  // of the text form ("surveyline").
  RunProgress(ProgressMode mode, bool terminal, std::size_t total_lines, std::string title, Sink sink);

  // From any thread: lines more computed.
  void AddComputed(std::size_t lines) { computed_.fetch_add(lines, std::memory_order_relaxed); }
  // From the run's thread: the lines of the run written so far.
  void SetWritten(std::size_t lines) { written_ = lines; }
  // From the run's thread: shows an update when one is due.
  void Tick();
  // From the run's thread, at the end: the last update of --progress and --progress=json;
  // on a terminal the line is cleared.
  void Finish();

  // Whether anything will ever be shown.
  bool active() const { return active_; }

 private:
  void Show();
  std::string Text(std::size_t computed, std::size_t written, double seconds) const;

  ProgressMode mode_;
  bool in_place_;
  bool active_;
  std::size_t total_;
  std::string title_;
  Sink sink_;
  double started_;
  double next_update_;
  bool drawn_ = false;
  std::atomic<std::size_t> computed_{0};
  std::size_t written_ = 0;
};

}  // namespace basMain
