#pragma once
// Stores survey lines in a user's layer: takes the user's lock, makes sure the work folder
// is what it claims to be, puts it right after an interrupted run, and adds the lines in
// one edit session that commits once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "driver/SurveyLine.h"

namespace basMain {

// Where the runs keep their data.
struct DataPlace {
  std::string data_folder;    // holds the users' work folders and ".locks"; no trailing separator
  std::string template_base;  // the template layer's path without extension
};

enum class LayerMode {
  kReplace,  // the layer becomes the template plus the lines
  kAppend,   // the lines go after the layer's own (the template when there is no layer)
};

struct StoreOutcome {
  bool stored = false;
  std::string layer_path;         // the layer's .shp
  std::string reason;             // why nothing was stored; when stored, a warning if not empty
  std::vector<std::int64_t> ids;  // the automatic number each line got, in order (when stored)
};

// All lines or none: when any step fails the layer is as it was before the call.
StoreOutcome StoreLines(const DataPlace& place, const std::string& user, std::span<const SurveyLine> lines,
                        LayerMode mode);

// Gives line k (from 0) of a batch; the reference need only last until the next call.  A
// batch computes its lines one at a time as they are stored instead of holding them all.
using LineAt = std::function<const SurveyLine&(std::size_t)>;

// The same for count lines given one at a time, in order.
StoreOutcome StoreLines(const DataPlace& place, const std::string& user, std::size_t count,
                        const LineAt& line_at, LayerMode mode);

}  // namespace basMain
