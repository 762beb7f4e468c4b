#pragma once
// The map picture a run leaves beside its layer when asked (--svg DIR): the user's layer as
// stored, drawn in the run's zone (picture/MapPicture.h) and written to DIR/USER.svg.

#include <cstdint>
#include <string>

#include "platform/Status.h"

namespace basMain {

// Draws the layer at layer_base (the path without extension) into svg_path, creating the
// picture's folder when missing.  ok() for success; else why not.
platform::Status WriteLayerPicture(const std::string& layer_base, const std::string& svg_path,
                                   std::int32_t zone);

}  // namespace basMain
