#pragma once
// Computes the lines of a batch for storing, on as many cores as the machine offers: what
// each line stores, and which lines have something to tell (a warning, a failure, a
// conversion that failed or did not converge).  Those the caller computes again, one by
// one in input order, to tell them: messages keep their order whatever the threads do.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "driver/LineRows.h"
#include "driver/SurveyLine.h"

namespace basMain {

// input_at(k) gives line k (from 0) of count; it is called from several threads at once.
// kept gets one entry per line; to_tell the lines (from 0, ascending) with something to tell.
void ComputeBatch(std::size_t count, const std::function<LineInput(std::size_t)>& input_at, std::int32_t zone,
                  std::vector<StoredLine>& kept, std::vector<std::size_t>& to_tell);

// Whether the computed line has anything to tell the user.
bool HasSomethingToTell(const SurveyLine& line);

}  // namespace basMain
