#pragma once
// Stores survey lines in a user's layer: takes the user's lock, makes sure the work folder
// is what it claims to be, puts it right after an interrupted run, and adds the lines in
// one edit session that commits once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/DistantLines.h"
#include "driver/SurveyLine.h"
#include "edit/LineSource.h"

namespace basMain {

// Where the runs keep their data.
struct DataPlace {
  std::string data_folder;    // holds the users' work folders and ".locks"; no trailing separator
  std::string template_base;  // the template layer's path without extension
  // The caller has checked the template (CheckLayerFiles) in this process: StoreLines need
  // not read it again.
  bool template_checked = false;
};

enum class LayerMode {
  kReplace,  // the layer becomes the template plus the lines
  kAppend,   // the lines go after the layer's own (the template when there is no layer)
};

struct StoreOutcome {
  bool stored = false;
  std::string layer_path;     // the layer's .shp
  std::string reason;         // why nothing was stored; when stored, a warning if not empty
  std::int64_t first_id = 0;  // when stored: the automatic number of the first line; line k got first_id + k
  // When appended to a layer of lines: those far outside its bounding box (to be told, not
  // refused).
  std::vector<DistantLine> distant_lines;
};

// The user's layer's .shp, as StoreOutcome::layer_path names it.
std::string LayerPath(const DataPlace& place, const std::string& user);

// All lines or none: when any step fails the layer is as it was before the call.
StoreOutcome StoreLines(const DataPlace& place, const std::string& user, std::span<const SurveyLine> lines,
                        LayerMode mode);

// The same for the lines of a source, which the session asks for each line as it writes
// the files: a batch of any size costs the session no memory of its own.
StoreOutcome StoreLines(const DataPlace& place, const std::string& user, const edit::LineSource& lines,
                        LayerMode mode);

}  // namespace basMain
