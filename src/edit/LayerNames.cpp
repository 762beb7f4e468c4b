/*
 * Builds each path a layer uses on disk from a folder, user, layer name and temp folder. A
 * LayerNames computes its base, folder plus name, once when constructed, so every name it gives
 * out shares that prefix.
 */
#include "edit/LayerNames.h"

#include <algorithm>
#include <utility>

#include "platform/FileSystem.h"

namespace edit {

LayerNames::LayerNames(std::string folder, std::string layer_name, std::string temp_folder)
    : folder_(std::move(folder)),
      name_(std::move(layer_name)),
      temp_folder_(std::move(temp_folder)),
      base_(folder_ + name_) {}

std::string LayerNames::Staged(std::string_view extension) const {
  return platform::FileSystem::TemporaryName(File(extension));
}

bool LayerNames::IsWorkingCopyName(std::string_view entry) const {
  // Both prefix and length must match: for "kobrant", "kobrant.dbf" passes, while "kobrant2.dbf"
  // and the backup "kobrant@.shp" fail on length.
  return entry.starts_with(name_) && std::ranges::any_of(kLayerExtensions, [&](std::string_view ext) {
           return entry.size() == name_.size() + ext.size() && entry.ends_with(ext);
         });
}

std::string WorkFolder(const std::string& data_folder, std::string_view user) {
  return data_folder + "/" + std::string(user);
}

std::string TempFolder(const std::string& work_folder) {
  // The trailing separator lets WorkingCopyBase append the layer name directly.
  return work_folder + "/" + std::string(kTempFolderName) + "/";
}

std::string LockFolder(const std::string& data_folder) {
  return data_folder + "/" + std::string(kLockFolderName);
}

std::string LockFile(const std::string& lock_folder, std::string_view user) {
  return lock_folder + "/" + std::string(user) + std::string(kLockExtension);
}

}  // namespace edit
