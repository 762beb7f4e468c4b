#pragma once
// The standard output the run's reports go to.  A write that fails (a full disk, a reader
// that went away, a closed descriptor) is remembered with its reason and nothing more is
// written, so the run goes on storing and can say at the end what the report lost.

#include <cstdio>
#include <string>
#include <string_view>

namespace basMain {

class ReportOutput {
 public:
  // stream: where the reports go; usable false when it reaches no one (it was closed).
  ReportOutput(std::FILE* stream, bool usable);

  // Writes text whole and flushes it, so a failure is known before the next user's lines;
  // false once any write has failed.
  bool Write(std::string_view text);
  // True once a write has failed; a run that writes no report never fails here.
  bool failed() const { return !reason_.empty(); }
  // Why the report could not be written; empty while it could.
  const std::string& reason() const { return reason_; }

 private:
  std::FILE* stream_;
  bool usable_;
  std::string reason_;
};

}  // namespace basMain
