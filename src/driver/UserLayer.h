#pragma once
// Stores survey lines in a user's layer through the layer store (edit/LayerStore.h: the
// lock, the folders, the recovery, the session and its one commit): this part checks a
// layer to append to and the names against its code page, and adds the lines.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/DistantLines.h"
#include "driver/SurveyLine.h"
#include "edit/LineSource.h"
#include "edit/TemplateFiles.h"
#include "platform/Status.h"

namespace basMain {

// Where the runs keep their data.
struct DataPlace {
  std::string data_folder;  // holds the users' work folders and ".locks"; no trailing separator
  std::string
      template_base;  // the template layer's path without extension, checked (CheckLayerFiles) by the caller
  // The template's files as that check read them; null when they are read where used.
  std::shared_ptr<const edit::TemplateFiles> template_files = nullptr;
};

enum class LayerMode {
  kReplace,  // the layer becomes the template plus the lines
  kAppend,   // the lines go after the layer's own (the template when there is no layer)
};

struct StoreOutcome {
  bool stored = false;
  std::string layer_path;     // the layer's .shp
  platform::Status failure;   // why nothing was stored; ok() when stored
  std::string warning;        // when stored: what was left undone that loses nothing, if not empty
  std::int64_t first_id = 0;  // when stored: the automatic number of the first line; line k got first_id + k
  // When appended to a layer of lines: those far outside its bounding box (to be told, not
  // refused).
  std::vector<DistantLine> distant_lines;
};

// The user's layer without extension, and its .shp as StoreOutcome::layer_path names it.
std::string LayerBase(const DataPlace& place, const std::string& user);
std::string LayerPath(const DataPlace& place, const std::string& user);

// All lines or none: when any step fails the layer is as it was before the call.  The
// session asks lines for each line as it writes the files: a batch of any size costs the
// session no memory of its own.
StoreOutcome StoreLines(const DataPlace& place, const std::string& user, const edit::LineSource& lines,
                        LayerMode mode);

}  // namespace basMain
