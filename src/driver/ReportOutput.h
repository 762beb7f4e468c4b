#pragma once
// The standard output the run's reports go to.  A write that fails (a full disk, a reader
// that went away, a closed descriptor) is remembered with its reason and nothing more is
// written, so the run goes on storing and can say at the end what the report lost.

#include <cstdio>
#include <string_view>

#include "platform/Status.h"

namespace basMain {

class ReportOutput {
 public:
  // stream: where the reports go; usable false when it reaches no one (it was closed).
  ReportOutput(std::FILE* stream, bool usable);

  // Writes text whole and flushes it, so a failure is known before the next user's lines;
  // false once any write has failed.
  bool Write(std::string_view text);
  // True once a write has failed; a run that writes no report never fails here.  A failure
  // stays: nothing more is written, so no later write can succeed and clear it.
  bool failed() const { return !failure_.ok(); }
  // Why the report could not be written; ok() while it could.
  const platform::Status& failure() const { return failure_; }

 private:
  std::FILE* stream_;
  bool usable_;
  platform::Status failure_;
};

}  // namespace basMain
