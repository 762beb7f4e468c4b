/*
 * Keeps one StepLog for the process. Each ScopedStepLog swaps in its sink and restores the
 * previous one, so scopes nest.
 */
#include "driver/StepLog.h"

#include <utility>

namespace basMain {
namespace {

StepLog& TheLog() {
  static StepLog log;
  return log;
}

}  // namespace

const StepLog& Steps() { return TheLog(); }

ScopedStepLog::ScopedStepLog(StepLog::Sink sink) : previous_(std::move(TheLog().sink_)) {
  TheLog().sink_ = std::move(sink);
}

ScopedStepLog::~ScopedStepLog() { TheLog().sink_ = std::move(previous_); }

}  // namespace basMain
