#include "edit/LayerCommit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/LayerNames.h"
#include "platform/FileSystem.h"

namespace edit {
namespace {

constexpr const auto& kExtensions = kLayerExtensions;

// What a layer name holds next to its backup.
enum class Held {
  kBackupFile,  // the backup's file (or, for a placeholder backup, nothing)
  kOtherFile,   // a file the backup does not hold
  kNothing,     // nothing, while the backup holds a file
};

bool SameIdentity(platform::FileSystem& files, const std::string& a, const std::string& b) {
  const std::optional<platform::FileIdentity> first = files.Identity(a);
  const std::optional<platform::FileIdentity> second = files.Identity(b);
  return first && second && *first == *second;
}

bool EqualBytes(platform::FileSystem& files, const std::string& a, const std::string& b) {
  const std::optional<platform::FileBuffer> left = files.ReadFile(a);
  const std::optional<platform::FileBuffer> right = files.ReadFile(b);
  return left && right && std::ranges::equal(left->Bytes(), right->Bytes());
}

bool IsPlaceholder(platform::FileSystem& files, const std::string& backup_file) {
  const std::optional<platform::FileBuffer> bytes = files.ReadFile(backup_file);
  return bytes && bytes->size() == 0;
}

// Whether the backups were made as second names.  Where any layer name still shares its
// backup's file they were; else a trial second name tells whether this file system has hard
// links at all (without them the backups are copies, and only their bytes can be compared).
// A new file that happens to equal its old one is thus never taken for the old one where
// the backups are second names.
bool BackupsAreSecondNames(platform::FileSystem& files, const LayerNames& names) {
  for (const std::string_view ext : kExtensions) {
    if (SameIdentity(files, names.File(ext), names.Backup(ext))) return true;
  }
  // Tried twice: one failed call is not taken for a file system without hard links.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string probe = platform::FileSystem::TemporaryName(names.Backup(kExtensions[0]));
    if (files.LinkFile(names.Backup(kExtensions[0]), probe)) {
      files.RemoveFile(probe);  // a temporary: a later recovery removes it if this fails
      return true;
    }
  }
  return false;
}

// Removes the temporary files in folder and, when working_copies_of is given, that layer's
// working copies.
platform::Status RemoveTemporaries(platform::FileSystem& files, const std::string& folder,
                                   const LayerNames* working_copies_of) {
  const std::optional<std::vector<std::string>> names = files.ListFolder(folder);
  if (!names) return {};  // nothing there to remove
  bool removed = false;
  for (const std::string& name : *names) {
    const bool working_copy = working_copies_of != nullptr && working_copies_of->IsWorkingCopyName(name);
    if (!working_copy && !name.starts_with(platform::kTemporaryPrefix)) continue;
    std::string path = folder;
    if (!path.ends_with('/')) path.push_back('/');
    path += name;
    if (files.Kind(path) == platform::EntryKind::kFile) {
      if (!files.RemoveFile(path)) return files.LastError().Prefixed("cannot remove a temporary file: ");
      removed = true;
    }
  }
  // Nothing else syncs the temp folder: without this a power cut brings the removed files
  // back.
  if (removed && !files.SyncFolder(folder)) return files.LastError().Prefixed("cannot sync " + folder + ": ");
  return {};
}

}  // namespace

platform::Status MakeBackups(const LayerNames& names, std::span<const std::string_view> extensions) {
  // Second names of the layer's files: no bytes copied, and the old layer stays whole under
  // them while the commit renames new files over the layer's names.
  platform::FileSystem& files = platform::Files();
  platform::Status made;
  for (const std::string_view ext : extensions) {
    const std::string backup_file = names.Backup(ext);
    const std::string layer_file = names.File(ext);
    // Mostly the layer's file is there and the backup's name is free (a recovery ran just
    // before): the second name is tried first, and only a refusal looks at the names.
    if (files.LinkFile(layer_file, backup_file)) continue;
    // A backup left by an earlier session goes first; a removal that fails only costs the
    // system's text.  A second name is tried again only when a backup stood in its way.
    const bool stale = files.Kind(backup_file) != platform::EntryKind::kMissing;
    if (stale) files.RemoveFile(backup_file);
    const bool kept = files.FileExists(layer_file) ? (stale && files.LinkFile(layer_file, backup_file)) ||
                                                         files.CopyFile(layer_file, backup_file)
                                                   : files.CreateFile(backup_file, {}, platform::Sync::kNone);
    if (!kept) made = files.LastError().Prefixed("cannot make the backup: ");
  }
  return made;
}

platform::Status CommitWorkingCopies(const LayerNames& names, std::span<const std::string_view> extensions,
                                     std::string& warning) {
  platform::FileSystem& files = platform::Files();
  // Step 2.  The one sync of each working copy's bytes is here, before its first rename,
  // whatever made it (a write, a copy of the template, a second name of the layer's file):
  // the session writes them without syncing.  The backups' names are synced at the same
  // time: all of it must be durable before any layer name changes, in no given order.
  std::vector<std::string> work_files;
  for (const std::string_view ext : extensions) work_files.push_back(names.WorkingCopy(ext));
  const std::string folder[] = {names.Folder()};
  if (!files.SyncAll(work_files, folder)) {
    return files.LastError().Prefixed("cannot sync the working copies and the backups: ");
  }
  // Moved, not linked: no name in the temp folder may share a file with the layer once the
  // session has ended.
  std::vector<std::string> staged;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    const std::string& work_file = work_files[i];
    std::string stage = names.Staged(extensions[i]);
    if (!files.RenameFile(work_file, stage)) {
      platform::Status reason = files.LastError().Prefixed("cannot stage " + work_file + ": ");
      for (const std::string& path : staged) files.RemoveFile(path);
      return reason;
    }
    staged.push_back(std::move(stage));
  }

  // Step 3.  Each backup stays until a recovery has seen the layer whole.
  std::size_t renamed = 0;
  const auto roll_back = [&] {
    platform::Status reason = files.LastError().Prefixed("cannot replace the layer " + names.Base() + ": ");
    for (std::size_t i = renamed; i-- > 0;)
      static_cast<void>(RestoreFromBackup(names.Backup(extensions[i]), names.File(extensions[i])));
    for (std::size_t i = renamed; i < staged.size(); ++i) files.RemoveFile(staged[i]);
    files.SyncFolder(names.Folder());
    return reason;
  };
  for (; renamed < staged.size(); ++renamed) {
    if (!files.RenameFile(staged[renamed], names.File(extensions[renamed]))) return roll_back();
  }
  if (!files.SyncFolder(names.Folder())) {
    renamed = staged.size();
    return roll_back();
  }

  // Step 4.  The new layer is durable; the old one is no longer wanted.
  for (const std::string_view ext : extensions) {
    if (!files.RemoveFile(names.Backup(ext)) && warning.empty()) {
      warning =
          "the layer is stored, but its backup stays until the next run: " + files.LastError().Message();
    }
  }
  return {};
}

platform::Status RestoreFromBackup(const std::string& backup_file, const std::string& layer_file) {
  platform::FileSystem& files = platform::Files();
  if (IsPlaceholder(files, backup_file)) {
    if (files.Kind(layer_file) == platform::EntryKind::kMissing || files.RemoveFile(layer_file)) return {};
    return files.LastError();
  }
  const std::string second_name = platform::FileSystem::TemporaryName(layer_file);
  if (files.LinkFile(backup_file, second_name)) {
    if (files.RenameFile(second_name, layer_file)) return {};
    platform::Status reason = files.LastError();  // the rename's, not the cleanup's
    files.RemoveFile(second_name);
    return reason;
  }
  // No hard links: a synced copy keeps the backup too.
  if (files.CopyFile(backup_file, layer_file)) return {};
  return files.LastError();
}

platform::Status RecoverLayer(const std::string& folder, const std::string& layer_name,
                              const std::string& temp_folder) {
  const LayerNames names(folder, layer_name, temp_folder);
  std::array<bool, kLayerExtensions.size()> has_backup{};
  for (std::size_t i = 0; i < kExtensions.size(); ++i)
    has_backup[i] = platform::Files().FileExists(names.Backup(kExtensions[i]));
  return RecoverLayer(folder, layer_name, temp_folder, has_backup);
}

platform::Status RecoverLayer(const std::string& folder, const std::string& layer_name,
                              const std::string& temp_folder,
                              const std::array<bool, kLayerExtensions.size()>& has_backup) {
  platform::FileSystem& files = platform::Files();
  const LayerNames names(folder, layer_name, temp_folder);
  const auto failed = [&](std::string_view what) {
    return files.LastError().Prefixed(std::string(what) + ": ");
  };
  if (std::ranges::all_of(has_backup, [](bool b) { return b; })) {
    const bool second_names = BackupsAreSecondNames(files, names);
    std::array<Held, kExtensions.size()> held{};
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const std::string layer_file = names.File(kExtensions[i]);
      const std::string backup_file = names.Backup(kExtensions[i]);
      if (!files.FileExists(layer_file)) {
        held[i] = IsPlaceholder(files, backup_file) ? Held::kBackupFile : Held::kNothing;
      } else if (SameIdentity(files, layer_file, backup_file) ||
                 (!second_names && EqualBytes(files, layer_file, backup_file))) {
        held[i] = Held::kBackupFile;
      } else {
        held[i] = Held::kOtherFile;
      }
    }
    const bool any_other = std::ranges::count(held, Held::kOtherFile) != 0;
    const bool any_old = std::ranges::count(held, Held::kOtherFile) != static_cast<long>(held.size());
    const bool mixed = any_other && any_old;
    // Only once the layer's names hold a whole layer does any backup go (below).
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const bool wanted = held[i] == Held::kNothing || (mixed && held[i] == Held::kOtherFile);
      if (!wanted) continue;
      const platform::Status restored =
          RestoreFromBackup(names.Backup(kExtensions[i]), names.File(kExtensions[i]));
      if (!restored.ok()) return restored.Prefixed("cannot restore the layer from its backup: ");
    }
  }
  if (std::ranges::any_of(has_backup, [](bool b) { return b; })) {
    // Every rename seen, the commit's and the restore's, is durable before a backup goes.
    if (!files.SyncFolder(folder)) return failed("cannot sync the work folder");
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const std::string path = names.Backup(kExtensions[i]);
      if (files.FileExists(path) && !files.RemoveFile(path)) return failed("cannot remove a backup");
    }
  }
  if (platform::Status removed = RemoveTemporaries(files, folder, nullptr); !removed.ok()) return removed;
  if (temp_folder.empty()) return {};
  return RemoveTemporaries(files, temp_folder, &names);
}

}  // namespace edit
