#pragma once
// Every name a layer's life on disk uses, built in one place: the layer's files and
// companions, the backups a commit keeps ("kobrant@.shp"), the staged names it renames from,
// the working copies in the user's temp folder, the lock, and the template's folder.  Code
// that needs one of these names asks here; nothing else spells them.

#include <array>
#include <string>
#include <string_view>

namespace edit {

// The three files of a layer, in the order every step visits them.
inline constexpr std::array<std::string_view, 3> kLayerExtensions = {".shp", ".shx", ".dbf"};
// Companions written beside the layer so GIS programs know its coordinate system and code page.
inline constexpr std::array<std::string_view, 2> kCompanionExtensions = {".prj", ".cpg"};
inline constexpr std::string_view kShpExtension = kLayerExtensions[0];
inline constexpr std::string_view kShxExtension = kLayerExtensions[1];
inline constexpr std::string_view kDbfExtension = kLayerExtensions[2];
inline constexpr std::string_view kPrjExtension = kCompanionExtensions[0];
inline constexpr std::string_view kCpgExtension = kCompanionExtensions[1];

// Appended to the layer's base name for its backups: "kobrant@.shp".
inline constexpr std::string_view kBackupMark = "@";
// The folder in a user's work folder that holds the working copies.
inline constexpr std::string_view kTempFolderName = "Temp";
// The folder in the data folder that holds every user's lock file, USER + kLockExtension.
inline constexpr std::string_view kLockFolderName = ".locks";
inline constexpr std::string_view kLockExtension = ".lock";
// The template layer's folder (in the data folder, or beside the program).
inline constexpr std::string_view kTemplateFolderName = "NewData";

// The names of one layer in a folder, and of what an edit session makes for it.
class LayerNames {
 public:
  // folder and temp_folder end with a separator; temp_folder may be empty (no session).
  LayerNames(std::string folder, std::string layer_name, std::string temp_folder);

  const std::string& Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  const std::string& TempFolder() const { return temp_folder_; }

  // folder + name: the layer's files are Base() + extension.
  const std::string& Base() const { return base_; }
  std::string File(std::string_view extension) const { return base_ + std::string(extension); }
  std::string BackupBase() const { return base_ + std::string(kBackupMark); }
  std::string Backup(std::string_view extension) const { return BackupBase() + std::string(extension); }
  // A fresh name beside the layer file that a commit moves a working copy to before it
  // renames it over the layer's name; recovery removes what is left of one.
  std::string Staged(std::string_view extension) const;
  // The working copies in the temp folder: temp folder + name + extension.
  std::string WorkingCopyBase() const { return temp_folder_ + name_; }
  std::string WorkingCopy(std::string_view extension) const {
    return WorkingCopyBase() + std::string(extension);
  }
  // True when a name in the temp folder is one of this layer's working copies.
  bool IsWorkingCopyName(std::string_view entry) const;

 private:
  std::string folder_;
  std::string name_;
  std::string temp_folder_;
  std::string base_;
};

// A user's work folder in the data folder (no trailing separator), its temp folder (with
// one), the lock folder and the user's lock file.
std::string WorkFolder(const std::string& data_folder, std::string_view user);
std::string TempFolder(const std::string& work_folder);
std::string LockFolder(const std::string& data_folder);
std::string LockFile(const std::string& lock_folder, std::string_view user);

}  // namespace edit
