#include "driver/DataFolder.h"

#include <array>
#include <string_view>
#include <utility>

#include "common/MessageText.h"
#include "driver/LayerSchema.h"
#include "edit/LayerNames.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/Translation.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;
// The installed template, relative to the executable's folder (bin/ beside share/).
constexpr std::string_view kInstalledShareFolder = "../share/surveyline";
// Below $XDG_DATA_HOME, and its default below $HOME.
constexpr std::string_view kDataHomeName = "surveyline";
constexpr std::string_view kDefaultDataHome = ".local/share";

platform::Status Refused(std::string words) { return platform::Status::Failure(std::move(words)); }

bool IsAbsolute(const std::string& path) { return platform::IsAbsolutePath(path); }

// Lexically normal ("a/./b/../c" -> "a/c"), without a trailing separator but for a root.
std::string Normal(const std::string& path) { return platform::NormalPath(path); }

std::string Join(const std::string& folder, std::string_view name) {
  return platform::JoinPath(folder, name);
}

// An absolute path for a DIR value: relative ones are taken from the current folder (on
// Windows "/x" from its drive's root).
std::string Absolute(const std::string& dir, const std::string& current_folder) {
  return platform::ResolvePath(dir, current_folder);
}

bool HoldsLayer(const std::string& folder) {
  platform::FileSystem& files = platform::Files();
  const std::string base = Join(folder, kLayerName);
  // The files without which a folder is no template (.prj and .cpg are optional companions).
  for (const std::string_view ext : edit::kLayerExtensions) {
    if (!files.FileExists(base + std::string(ext))) return false;
  }
  return true;
}

std::string ChooseTemplate(const std::string& data_folder, const std::string& executable_folder) {
  const std::array<std::string, 3> candidates = {
      Join(data_folder, edit::kTemplateFolderName),
      Join(executable_folder, edit::kTemplateFolderName),
      Join(Join(executable_folder, kInstalledShareFolder), edit::kTemplateFolderName),
  };
  for (const std::string& candidate : candidates) {
    if (HoldsLayer(candidate)) return Join(candidate, kLayerName);
  }
  for (const std::string& candidate : candidates) {
    if (platform::Files().FolderExists(candidate)) return Join(candidate, kLayerName);
  }
  return Join(candidates.back(), kLayerName);
}

// A folder at or above the data folder, or a symbolic link there: a link is the user's
// choice (a data folder or HOME moved elsewhere) and is followed.  When it leads nowhere,
// opening the data folder says so.
bool Present(const std::string& path) {
  const platform::EntryKind kind = platform::Files().Kind(path);
  return kind == platform::EntryKind::kFolder || kind == platform::EntryKind::kLink;
}

std::optional<std::string> NonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string DataFolder::WorkFolder(const std::string& user) const { return edit::WorkFolder(path, user); }

std::string DataFolder::LockPath(const std::string& user) const { return edit::LockFile(lock_folder, user); }

DataFolderChoice ChooseDataFolder(const DataFolderSettings& settings) {
  DataFolder folder;
  const bool from_option = settings.option.has_value();
  const bool from_variable = !from_option && settings.variable && !settings.variable->empty();
  if (from_option || from_variable) {
    const std::string& dir = from_option ? *settings.option : *settings.variable;
    const std::string_view source = from_option ? "--data-dir" : "SURVEYLINE_DATA_DIR";
    if (dir.empty()) return {std::nullopt, Refused(Tr("cannot choose a data folder: --data-dir is empty"))};
    if (!IsAbsolute(dir) && !IsAbsolute(settings.current_folder)) {
      return {std::nullopt,
              Refused(Format(
                  Tr("cannot choose a data folder: {1} '{2}' is relative and the current folder is unknown"),
                  {source, dir}))};
    }
    folder.path = Absolute(dir, settings.current_folder);
    folder.origin = from_option ? DataFolderOrigin::kOption : DataFolderOrigin::kVariable;
  } else if (platform::Files().FolderExists(Join(settings.executable_folder, edit::kTemplateFolderName))) {
    folder.path = Normal(settings.executable_folder);
    folder.origin = DataFolderOrigin::kBesideProgram;
  } else if (settings.xdg_data_home && IsAbsolute(*settings.xdg_data_home)) {
    folder.path = Join(*settings.xdg_data_home, kDataHomeName);
    folder.origin = DataFolderOrigin::kUserDataHome;
  } else if (settings.home && IsAbsolute(*settings.home)) {
    folder.path = Join(Join(*settings.home, kDefaultDataHome), kDataHomeName);
    folder.origin = DataFolderOrigin::kUserDataHome;
  } else {
    return {std::nullopt, Refused(Tr("cannot choose a data folder: HOME is not set to an absolute path; give "
                                     "--data-dir DIR or set SURVEYLINE_DATA_DIR"))};
  }
  folder.template_base = ChooseTemplate(folder.path, settings.executable_folder);
  folder.lock_folder = Normal(edit::LockFolder(folder.path));
  folder.must_create = !Present(folder.path);
  return {std::move(folder), {}};
}

std::vector<std::string> MissingFolders(const DataFolder& folder) {
  platform::FileSystem& files = platform::Files();
  std::vector<std::string> missing;
  // Walk up from the data folder to the first that exists, then list downwards.
  for (std::string path = folder.path; platform::ParentPath(path) != path;
       path = platform::ParentPath(path)) {
    if (Present(path)) break;
    missing.insert(missing.begin(), path);
  }
  if (!files.FolderExists(folder.lock_folder)) missing.push_back(folder.lock_folder);
  return missing;
}

DataFolderSettings ProcessDataFolderSettings(const std::optional<std::string>& option) {
  DataFolderSettings settings;
  settings.option = option;
  settings.variable = NonEmpty(platform::EnvironmentVariable("SURVEYLINE_DATA_DIR"));
#ifdef _WIN32
  // Windows keeps a user's program data below %LOCALAPPDATA%, where XDG_DATA_HOME points
  // elsewhere: the default data folder is %LOCALAPPDATA%\surveyline.
  settings.xdg_data_home = NonEmpty(platform::EnvironmentVariable("LOCALAPPDATA"));
  if (settings.xdg_data_home) settings.xdg_data_home = platform::NormalPath(*settings.xdg_data_home);
#else
  settings.xdg_data_home = NonEmpty(platform::EnvironmentVariable("XDG_DATA_HOME"));
#endif
  settings.home = NonEmpty(platform::EnvironmentVariable("HOME"));
  settings.executable_folder = platform::ExecutableFolder();
  // Without a current folder (it was removed) only absolute DIR values can be used; only
  // they are taken from it, so it is asked for only when there is one.
  if (settings.option || settings.variable) settings.current_folder = platform::CurrentFolder();
  return settings;
}

}  // namespace basMain
