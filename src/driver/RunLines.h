#pragma once
// The lines a run is asked to store, in the run's one order: the command line's line, then
// the --input lines, then the legs of each --route as given, then those of --route-file,
// then the sides of the SIMA parcels (--blocks).  Lines that name known points (--points)
// are found here, before anything is touched; each line is computed only when it is needed,
// so a batch holds no computed line beyond the one at hand.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/EarlyLines.h"
#include "driver/KnownPoints.h"
#include "driver/Options.h"
#include "driver/SurveyInput.h"
#include "driver/SurveyLine.h"

namespace basMain {

// A line between two known points, and which of the run's places asked for it.
struct NamedLeg {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t place = 0;
};

class RunLines {
 public:
  std::size_t Count() const {
    return (command_line_ || command_leg_ ? 1 : 0) + (input_ ? input_->lines().size() : 0) + legs_.size();
  }
  LineInput Line(std::size_t i) const;
  std::string_view User(std::size_t i) const { return Line(i).user; }
  // Every line of the run, computed as the input was parsed, when it was (EarlyLines.h);
  // else null.
  EarlyComputed* Computed() { return computed_ ? &*computed_ : nullptr; }
  // "FILE:LINE: " (or "--route 2: ") where the line was asked for; empty for the command line.
  std::string Where(std::size_t i) const;

 private:
  friend class RunLinesBuilder;
  LineInput Leg(const NamedLeg& leg) const;

  std::optional<EarlyComputed> computed_;

  std::optional<LineInput> command_line_;  // views into the run's Options
  std::optional<NamedLeg> command_leg_;
  std::optional<SurveyInput> input_;
  KnownPoints points_;
  std::string legs_user_;
  std::vector<NamedLeg> legs_;
  std::vector<std::string> places_;
};

struct GatheredLines {
  std::optional<RunLines> lines;      // when errors is empty
  std::vector<std::string> errors;    // "FILE:LINE: FIELD: what" and the like: nothing is stored
  std::vector<std::string> warnings;  // the run goes on
};

// Reads every file the options name and finds every named point.  options must outlive the
// result (the command line's line is viewed, not copied).
GatheredLines GatherRunLines(const Options& options,
                             const std::function<void(const std::string&)>& notice = {});

}  // namespace basMain
