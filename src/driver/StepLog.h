#pragma once
// One line for each step of a run (the data folder chosen, the template, a user's lock
// taken, recovery done or not needed, the files committed, the time taken), shown with
// --verbose.  The code that takes a step says so through Steps(); a run that was not asked
// for them installs no log and the steps cost a call that does nothing.

#include <functional>
#include <string_view>

namespace basMain {

class StepLog {
 public:
  using Sink = std::function<void(std::string_view text)>;

  // Whether anyone listens: a step whose text costs something to build is built only then.
  bool on() const { return static_cast<bool>(sink_); }
  void Step(std::string_view text) const {
    if (sink_) sink_(text);
  }

 private:
  friend class ScopedStepLog;
  Sink sink_;
};

// The run's step log.
const StepLog& Steps();

// Sends the steps to sink for the life of the object.
class ScopedStepLog {
 public:
  explicit ScopedStepLog(StepLog::Sink sink);
  ~ScopedStepLog();
  ScopedStepLog(const ScopedStepLog&) = delete;
  ScopedStepLog& operator=(const ScopedStepLog&) = delete;

 private:
  StepLog::Sink previous_;
};

}  // namespace basMain
