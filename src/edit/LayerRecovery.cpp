#include "edit/LayerRecovery.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/FileSystem.h"

namespace edit {
namespace {

constexpr std::array<std::string_view, 3> kExtensions = {".shp", ".shx", ".dbf"};

bool SameFile(platform::FileSystem& files, const std::string& a, const std::string& b) {
  const std::optional<platform::FileIdentity> first = files.Identity(a);
  const std::optional<platform::FileIdentity> second = files.Identity(b);
  if (first && second && *first == *second) return true;
  const std::optional<platform::FileBuffer> left = files.ReadFile(a);
  const std::optional<platform::FileBuffer> right = files.ReadFile(b);
  return left && right && std::ranges::equal(left->Bytes(), right->Bytes());
}

bool RemoveTemporaries(platform::FileSystem& files, const std::string& folder, std::string& reason) {
  const std::optional<std::vector<std::string>> names = files.ListFolder(folder);
  if (!names) return true;  // nothing there to remove
  bool removed = false;
  for (const std::string& name : *names) {
    if (!name.starts_with(platform::kTemporaryPrefix)) continue;
    std::string path = folder;
    if (!path.ends_with('/')) path.push_back('/');
    path += name;
    if (files.Kind(path) == platform::EntryKind::kFile) {
      if (!files.RemoveFile(path)) {
        reason = "cannot remove a temporary file: " + files.LastError();
        return false;
      }
      removed = true;
    }
  }
  // Nothing else syncs the temp folder: without this a power cut brings the removed
  // temporaries back.
  if (removed && !files.SyncFolder(folder)) {
    reason = "cannot sync " + folder + ": " + files.LastError();
    return false;
  }
  return true;
}

}  // namespace

bool RecoverLayer(const std::string& folder, const std::string& layer_name, const std::string& temp_folder,
                  std::string& reason) {
  platform::FileSystem& files = platform::Files();
  const std::string layer = folder + layer_name;
  const std::string backup = layer + "@";
  std::array<bool, kExtensions.size()> has_backup{};
  std::array<bool, kExtensions.size()> has_layer{};
  for (std::size_t i = 0; i < kExtensions.size(); ++i) {
    has_backup[i] = files.FileExists(backup + std::string(kExtensions[i]));
    has_layer[i] = files.FileExists(layer + std::string(kExtensions[i]));
  }
  const auto failed = [&](std::string_view what) {
    reason = std::string(what) + ": " + files.LastError();
    return false;
  };

  const bool all_backups = std::ranges::all_of(has_backup, [](bool b) { return b; });
  const bool any_backup = std::ranges::any_of(has_backup, [](bool b) { return b; });
  if (any_backup) {
    bool restore_all = false;
    if (all_backups) {
      std::size_t same = 0;
      std::size_t missing = 0;
      for (std::size_t i = 0; i < kExtensions.size(); ++i) {
        const std::string ext(kExtensions[i]);
        if (!has_layer[i]) {
          ++missing;
        } else if (SameFile(files, layer + ext, backup + ext)) {
          ++same;
        }
      }
      const std::size_t different = kExtensions.size() - same - missing;
      restore_all = different != 0 && different != kExtensions.size();
    }
    // Restoring first; only once the layer's names hold a whole layer does anything go.
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      if (!has_backup[i]) continue;
      const std::string ext(kExtensions[i]);
      if (restore_all || !has_layer[i]) {
        if (!files.RenameFile(backup + ext, layer + ext)) return failed("cannot restore the layer from its backup");
      }
    }
    if (!files.SyncFolder(folder)) return failed("cannot sync the work folder");
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const std::string path = backup + std::string(kExtensions[i]);
      if (files.FileExists(path) && !files.RemoveFile(path)) return failed("cannot remove a backup");
    }
  }
  if (!RemoveTemporaries(files, folder, reason)) return false;
  if (!temp_folder.empty() && !RemoveTemporaries(files, temp_folder, reason)) return false;
  return true;
}

}  // namespace edit
