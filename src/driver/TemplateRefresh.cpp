#include "driver/TemplateRefresh.h"

#include <array>
#include <string_view>

#include "platform/FileSystem.h"

namespace basMain {
namespace {

constexpr std::array<std::string_view, 3> kLayerExtensions = {".shp", ".shx", ".dbf"};
constexpr std::string_view kStagingSuffix = ".new";

std::string Path(const std::string& base, std::string_view ext, std::string_view suffix = {}) {
  std::string path = base;
  path.append(ext).append(suffix);
  return path;
}

}  // namespace

bool RefreshLayerFromTemplate(const std::string& template_base, const std::string& layer_base) {
  platform::FileSystem& files = platform::Files();
  const std::string backup_base = layer_base + "@";
  const auto drop_staged = [&] {
    for (const std::string_view ext : kLayerExtensions) files.RemoveFile(Path(layer_base, ext, kStagingSuffix));
  };

  // 1. The template's files beside the layer under staging names: copying needs space and
  //    may fail, and until all three are whole the layer is not touched.
  for (const std::string_view ext : kLayerExtensions) {
    if (!files.CopyFile(Path(template_base, ext), Path(layer_base, ext, kStagingSuffix))) {
      drop_staged();
      return false;
    }
  }

  // 2. The old layer steps aside under the backup names, so that a failure in the middle of
  //    the renames below leaves it whole there.  Renames need no space.
  std::array<bool, kLayerExtensions.size()> moved_aside{};
  const auto restore_old = [&] {
    bool restored = true;
    for (std::size_t i = 0; i < kLayerExtensions.size(); ++i) {
      if (moved_aside[i]) {
        restored = files.RenameFile(Path(backup_base, kLayerExtensions[i]), Path(layer_base, kLayerExtensions[i])) &&
                   restored;
      }
    }
    return restored;
  };
  for (std::size_t i = 0; i < kLayerExtensions.size(); ++i) {
    const std::string layer_file = Path(layer_base, kLayerExtensions[i]);
    if (!files.FileExists(layer_file)) continue;
    if (!files.RenameFile(layer_file, Path(backup_base, kLayerExtensions[i]))) {
      restore_old();
      drop_staged();
      return false;
    }
    moved_aside[i] = true;
  }

  // 3. The staged files take the layer's names.
  for (const std::string_view ext : kLayerExtensions) {
    if (!files.RenameFile(Path(layer_base, ext, kStagingSuffix), Path(layer_base, ext))) {
      restore_old();
      drop_staged();
      return false;
    }
  }

  // 4. The old layer is no longer wanted.
  for (std::size_t i = 0; i < kLayerExtensions.size(); ++i) {
    if (moved_aside[i]) files.RemoveFile(Path(backup_base, kLayerExtensions[i]));
  }
  return true;
}

}  // namespace basMain
