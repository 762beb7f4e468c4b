// The data folder and template rules, on real folder layouts in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/DataFolder.h"
#include "support/ScratchDir.h"

namespace {

using basMain::DataFolderOrigin;

constexpr auto kOption = DataFolderOrigin::kOption;
constexpr auto kVariable = DataFolderOrigin::kVariable;
constexpr auto kBeside = DataFolderOrigin::kBesideProgram;
constexpr auto kDataHome = DataFolderOrigin::kUserDataHome;

// Paths in a case start with "{S}", the scratch folder.  An unset setting is "-".
struct Case {
  const char* name;
  std::vector<std::string> files;  // created with their folders; "X/" creates only folder X
  const char* option;
  const char* variable;
  const char* xdg_data_home;
  const char* home;
  const char* executable_folder;
  // Expected: data folder, template base, origin, must_create; or a reason's words.
  const char* data_folder;
  const char* template_base;
  DataFolderOrigin origin;
  bool must_create;
  const char* reason = "";
};

const std::vector<std::string> kBuildTree = {"build/bin/NewData/kobrant.shp", "build/bin/NewData/kobrant.shx",
                                             "build/bin/NewData/kobrant.dbf",
                                             "build/bin/NewData/kobrant.prj"};
const std::vector<std::string> kInstalled = {"usr/bin/", "usr/share/surveyline/NewData/kobrant.shp",
                                             "usr/share/surveyline/NewData/kobrant.shx",
                                             "usr/share/surveyline/NewData/kobrant.dbf", "home/"};
std::vector<std::string> With(std::vector<std::string> files, const std::vector<std::string>& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

const Case kCases[] = {
    {"BuildTreeWorksBesideItself", kBuildTree, "-", "-", "-", "{S}/home", "{S}/build/bin", "{S}/build/bin",
     "{S}/build/bin/NewData/kobrant", kBeside, false},
    // A copy whose template lost its .dbf stays where its data is and names the damaged template.
    {"CopiedFolderWithDamagedTemplateStaysBesideItself",
     {"copy/NewData/kobrant.shp", "copy/NewData/kobrant.shx"},
     "-",
     "-",
     "-",
     "{S}/home",
     "{S}/copy/",
     "{S}/copy",
     "{S}/copy/NewData/kobrant",
     kBeside,
     false},
    {"InstalledUsesLocalShare", kInstalled, "-", "-", "-", "{S}/home", "{S}/usr/bin",
     "{S}/home/.local/share/surveyline", "{S}/usr/share/surveyline/NewData/kobrant", kDataHome, true},
    {"InstalledUsesXdgDataHome", kInstalled, "-", "-", "{S}/xdg", "{S}/home", "{S}/usr/bin",
     "{S}/xdg/surveyline", "{S}/usr/share/surveyline/NewData/kobrant", kDataHome, true},
    {"RelativeXdgDataHomeIsIgnored", kInstalled, "-", "-", "xdg", "{S}/home", "{S}/usr/bin",
     "{S}/home/.local/share/surveyline", "{S}/usr/share/surveyline/NewData/kobrant", kDataHome, true},
    {"InstalledWithoutHomeHasNoFolder", kInstalled, "-", "-", "-", "-", "{S}/usr/bin", "", "", kDataHome,
     false, "HOME is not set"},
    {"InstalledWithoutTemplateNamesTheInstalledOne",
     {"usr/bin/"},
     "-",
     "-",
     "-",
     "{S}/home",
     "{S}/usr/bin",
     "{S}/home/.local/share/surveyline",
     "{S}/usr/share/surveyline/NewData/kobrant",
     kDataHome,
     true},
    {"VariableWithItsOwnTemplate",
     With(kInstalled, {"data/NewData/kobrant.shp", "data/NewData/kobrant.shx", "data/NewData/kobrant.dbf"}),
     "-", "{S}/data", "{S}/xdg", "{S}/home", "{S}/usr/bin", "{S}/data", "{S}/data/NewData/kobrant", kVariable,
     false},
    {"EmptyVariableIsUnset", kBuildTree, "-", "", "-", "{S}/home", "{S}/build/bin", "{S}/build/bin",
     "{S}/build/bin/NewData/kobrant", kBeside, false},
    // A data folder whose NewData is incomplete is passed over for the program's own template.
    {"OptionOnBuildTree", With(kBuildTree, {"opt/NewData/kobrant.shp"}), "{S}/opt", "-", "-", "{S}/home",
     "{S}/build/bin", "{S}/opt", "{S}/build/bin/NewData/kobrant", kOption, false},
    {"OptionThatDoesNotExistYet", kInstalled, "{S}/new/data/", "-", "-", "{S}/home", "{S}/usr/bin",
     "{S}/new/data", "{S}/usr/share/surveyline/NewData/kobrant", kOption, true},
    {"OptionOverVariable", kBuildTree, "{S}/opt", "{S}/var", "-", "{S}/home", "{S}/build/bin", "{S}/opt",
     "{S}/build/bin/NewData/kobrant", kOption, true},
    {"RelativeOptionFromTheCurrentFolder", kBuildTree, "rel/./d", "-", "-", "{S}/home", "{S}/build/bin",
     "{S}/cwd/rel/d", "{S}/build/bin/NewData/kobrant", kOption, true},
    {"EmptyOptionIsRefused", kBuildTree, "", "{S}/var", "-", "{S}/home", "{S}/build/bin", "", "", kOption,
     false, "--data-dir is empty"},
};

class DataFolderRules : public ::testing::TestWithParam<Case> {
 protected:
  std::string Path(const char* text) const {
    std::string path = text;
    if (path.rfind("{S}", 0) == 0) path.replace(0, 3, dir_.path());
    return path;
  }
  std::optional<std::string> Setting(const char* text) const {
    return std::string_view(text) == "-" ? std::nullopt : std::optional<std::string>(Path(text));
  }
  void Create(const std::string& relative) const {
    const std::filesystem::path path = dir_ / relative;
    if (relative.back() == '/') {
      std::filesystem::create_directories(path);
      return;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }

  test::support::ScratchDir dir_;
};

TEST_P(DataFolderRules, Choose) {
  const Case& c = GetParam();
  for (const std::string& file : c.files) Create(file);
  basMain::DataFolderSettings settings;
  settings.option = Setting(c.option);
  settings.variable = Setting(c.variable);
  settings.xdg_data_home = Setting(c.xdg_data_home);
  settings.home = Setting(c.home);
  settings.executable_folder = Path(c.executable_folder);
  settings.current_folder = dir_ / "cwd";

  const basMain::DataFolderChoice choice = basMain::ChooseDataFolder(settings);
  if (*c.reason != '\0') {
    EXPECT_FALSE(choice.folder.has_value());
    EXPECT_FALSE(choice.failure.ok());
    EXPECT_NE(choice.failure.Message().find(c.reason), std::string::npos) << choice.failure;
    return;
  }
  ASSERT_TRUE(choice.folder.has_value()) << choice.failure;
  EXPECT_TRUE(choice.failure.ok()) << choice.failure;
  const basMain::DataFolder& folder = *choice.folder;
  EXPECT_EQ(folder.path, Path(c.data_folder));
  EXPECT_EQ(folder.template_base, Path(c.template_base));
  EXPECT_EQ(folder.origin, c.origin);
  EXPECT_EQ(folder.must_create, c.must_create);
  EXPECT_EQ(folder.lock_folder, folder.path + "/.locks");
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFolderRules, ::testing::ValuesIn(kCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The locks live in one hidden folder, not beside the work folders.
TEST(DataFolder, WorkFolderAndLockPath) {
  basMain::DataFolder folder;
  folder.path = "/d";
  folder.lock_folder = "/d/.locks";
  EXPECT_EQ(folder.WorkFolder("a"), "/d/a");
  EXPECT_EQ(folder.LockPath("a"), "/d/.locks/a.lock");
}

TEST(DataFolder, MissingFoldersParentsFirst) {
  test::support::ScratchDir dir;
  std::filesystem::create_directories(dir / "home/.local");
  basMain::DataFolder folder;
  folder.path = dir / "home/.local/share/surveyline";
  folder.lock_folder = folder.path + "/.locks";
  EXPECT_EQ(basMain::MissingFolders(folder),
            (std::vector<std::string>{dir / "home/.local/share", folder.path, folder.lock_folder}));

  std::filesystem::create_directories(folder.lock_folder);
  EXPECT_TRUE(basMain::MissingFolders(folder).empty());
}

}  // namespace
