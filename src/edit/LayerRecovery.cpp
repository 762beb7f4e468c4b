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

bool RestoreFromBackup(const std::string& backup_file, const std::string& layer_file) {
  platform::FileSystem& files = platform::Files();
  const std::string second_name = platform::FileSystem::TemporaryName(layer_file);
  if (files.LinkFile(backup_file, second_name)) {
    if (files.RenameFile(second_name, layer_file)) return true;
    files.RemoveFile(second_name);  // leaves the rename's reason
    return false;
  }
  // No hard links: a synced copy keeps the backup too; on a disk too full for it, the
  // backup itself takes the name back.
  return files.CopyFile(backup_file, layer_file) || files.RenameFile(backup_file, layer_file);
}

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
    // A layer file that is not its backup's file (nor equal bytes) was renamed over by a
    // commit.
    std::array<bool, kExtensions.size()> differs{};
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const std::string ext(kExtensions[i]);
      differs[i] = has_backup[i] && has_layer[i] && !SameFile(files, layer + ext, backup + ext);
    }
    const auto different = static_cast<std::size_t>(std::ranges::count(differs, true));
    // With every backup there, some files renamed and some not is a commit cut between its
    // renames.  With some backups gone: the commit's last step removes them from .shp on,
    // and a restore renames them back in the reverse order, ending with .shp; so a changed
    // file whose .shp backup is still there is a restore cut short, and without it the
    // commit had finished.
    const bool restore =
        all_backups ? different != 0 && different != kExtensions.size() : has_backup[0] && different != 0;
    // Restoring first, in reverse order; only once the layer's names hold a whole layer
    // does anything go.  A backup that is the layer's own file needs no restoring.
    for (std::size_t i = kExtensions.size(); i-- > 0;) {
      const bool wanted = !has_layer[i] || (restore && differs[i]);
      if (!has_backup[i] || !wanted) continue;
      const std::string ext(kExtensions[i]);
      if (!RestoreFromBackup(backup + ext, layer + ext))
        return failed("cannot restore the layer from its backup");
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
