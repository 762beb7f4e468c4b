#pragma once
// Replaces a layer's three files with the template's as one unit, so that the folder never
// holds a mix of old and new files nor loses its layer when the disk is full.

#include <string>

namespace basMain {

// template_base and layer_base are paths without extension (".../NewData/kobrant",
// ".../USER/kobrant").  True when the layer now holds the template's files; false when it
// could not, and then the layer files are as they were (or, should even restoring them fail,
// whole under the backup names layer_base + "@").
bool RefreshLayerFromTemplate(const std::string& template_base, const std::string& layer_base);

}  // namespace basMain
