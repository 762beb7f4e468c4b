#pragma once
// Computes the lines of a batch for storing, on as many cores as the machine offers: what
// each line stores, and the computed lines themselves for what the run tells and reports
// of them afterwards (LineSpool), so that no line is computed twice.  Each thread keeps its
// own contiguous share in its own spools; read back share after share, the lines come in
// input order whatever the threads did.  A share whose spool failed (no room for it) or
// whose thread failed is computed again when it is read, which meets the same results.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "driver/LineRows.h"
#include "driver/LineSpool.h"
#include "driver/SurveyLine.h"

namespace basMain {

class RunProgress;

// input_at(k) gives line k (from 0) of a batch; it is called from several threads at once.
using BatchInput = std::function<LineInput(std::size_t)>;

class ComputedBatch {
 public:
  // Calls each(k, line) for every line with something to tell, in input order; called once
  // before the lines are stored, as it also keeps what a failed thread left uncomputed.
  void ForEachToTell(const std::function<void(std::size_t, const SurveyLine&)>& each);
  // Calls each(k, line) for every line, in input order (only when kept for a report).
  void ForEachLine(const std::function<void(std::size_t, const SurveyLine&)>& each);

 private:
  friend ComputedBatch ComputeBatch(std::size_t, const BatchInput&, std::int32_t, bool, std::span<StoredLine>,
                                    RunProgress*);
  friend ComputedBatch ComputedBatchOf(std::size_t, const BatchInput&, std::int32_t, std::span<StoredLine>,
                                       std::vector<std::uint8_t>, RunProgress*);
  struct Share {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool complete = false;  // its thread computed every line of it into its spools
    LineSpool told;         // its lines with something to tell
    LineSpool reported;     // every line of it, when a report is asked for
  };
  void ReadShare(Share& share, bool every_line,
                 const std::function<void(std::size_t, const SurveyLine&)>& each);

  BatchInput input_at_;
  std::int32_t zone_ = 0;
  // What each line stores: the lines of a share whose thread failed are kept here as they
  // are computed again, which ForEachToTell does before anything is stored.
  std::span<StoredLine> kept_;
  std::vector<std::uint8_t> tell_;  // per line: something to tell
  std::vector<Share> shares_;
  SurveyLine line_;  // where lines are read back or computed again
};

// Computes count lines in zone.  kept (count entries, unset: KeptLines) gets what each line
// stores, every entry written before ForEachToTell returns.  keep_every_line: every line
// is kept for a report (else only those with something to tell).  progress (may be null)
// counts the lines computed and is ticked from the calling thread.
ComputedBatch ComputeBatch(std::size_t count, const BatchInput& input_at, std::int32_t zone,
                           bool keep_every_line, std::span<StoredLine> kept, RunProgress* progress = nullptr);

// A batch whose count lines were computed already (EarlyLines.h): kept holds what each
// stores, tell marks with 1 those with something to tell, which are computed again when
// told (and with every line when ForEachLine is asked for).
ComputedBatch ComputedBatchOf(std::size_t count, const BatchInput& input_at, std::int32_t zone,
                              std::span<StoredLine> kept, std::vector<std::uint8_t> tell,
                              RunProgress* progress = nullptr);

// Whether the computed line has anything to tell the user.
bool HasSomethingToTell(const SurveyLine& line);

}  // namespace basMain
