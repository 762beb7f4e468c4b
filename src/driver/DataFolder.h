#pragma once
// Chooses the data folder (where the users' work folders and their locks live) and the
// template layer a run copies.  The rules only look at what the file system holds; they
// create nothing, so the choice is made and can be reported before anything is touched.

#include <optional>
#include <string>
#include <vector>

#include "platform/Status.h"

namespace basMain {

// What the choice depends on.  Unset environment variables are nullopt.
struct DataFolderSettings {
  std::optional<std::string> option;         // --data-dir DIR
  std::optional<std::string> variable;       // SURVEYLINE_DATA_DIR
  std::optional<std::string> xdg_data_home;  // XDG_DATA_HOME
  std::optional<std::string> home;           // HOME
  std::string executable_folder;             // absolute, as platform::ExecutableFolder() gives it
  std::string current_folder;                // absolute (empty: unknown); relative DIR values start here
};

// Where the data folder came from, for reports.
enum class DataFolderOrigin {
  kOption,         // --data-dir
  kVariable,       // SURVEYLINE_DATA_DIR
  kBesideProgram,  // the program has a NewData folder beside it (build tree, copied folder)
  kUserDataHome,   // installed program: $XDG_DATA_HOME/surveyline or ~/.local/share/surveyline
};

struct DataFolder {
  std::string path;           // absolute, normalised, no trailing separator
  std::string template_base;  // the template layer without extension: ".../NewData/kobrant"
  std::string lock_folder;    // path + "/.locks": one place for every user's lock file
  DataFolderOrigin origin = DataFolderOrigin::kBesideProgram;
  bool must_create = false;  // path is not a folder yet; MissingFolders() lists what to create

  // The user's work folder, without a trailing separator: path + "/" + user.
  std::string WorkFolder(const std::string& user) const;
  // lock_folder + "/" + user + ".lock".  User names starting with "." are refused by the
  // command line, so no work folder can be ".locks".
  std::string LockPath(const std::string& user) const;
};

// Either a folder (failure ok), or why none can be chosen (for the user, without the
// program's name: "cannot choose a data folder: ...").
struct DataFolderChoice {
  std::optional<DataFolder> folder;
  platform::Status failure;
};

// The rules, in order:
//  1. --data-dir DIR, else a non-empty SURVEYLINE_DATA_DIR, is the data folder (relative to
//     the current folder when not absolute).  An empty --data-dir is refused, and so is a
//     relative DIR when the current folder is unknown.
//  2. Else, when a folder NewData is beside the executable, the executable's folder is the
//     data folder, exactly as before there was a choice.  The folder's presence decides, not
//     its files: a copied program whose template lost a file keeps its data where it was and
//     the run names the missing file.
//  3. Else (an installed program) $XDG_DATA_HOME/surveyline when XDG_DATA_HOME is absolute
//     (relative values are ignored, as the XDG base directory rules say), else
//     $HOME/.local/share/surveyline; without an absolute HOME there is no folder.
// The template is the first of DIR/NewData, EXE/NewData and EXE/../share/surveyline/NewData
// that holds kobrant.shp, .shx and .dbf (the installed one found from the executable, so an
// install under any prefix and an unpacked package both work).  When none holds all three,
// the first of them that exists as a folder, else the installed one, so that the run's
// message names the file that is missing.
DataFolderChoice ChooseDataFolder(const DataFolderSettings& settings);

// The folders to create, parents first, so that folder.path and folder.lock_folder exist:
// those that do not exist now.  Empty when both exist.
std::vector<std::string> MissingFolders(const DataFolder& folder);

// The settings of this process: the environment variables above, the executable's folder and
// the current folder, with the --data-dir value given.
DataFolderSettings ProcessDataFolderSettings(const std::optional<std::string>& option);

}  // namespace basMain
