// Containment, end to end with the built program in a scratch program folder: a run never
// writes where it should not.  Hostile folders (links, names of the wrong kind, read-only
// layers, damaged templates) end the run with exit 1 and a message naming the path, and
// leave every file as it was; what an interrupted run left behind is healed by the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "driver/basMain.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/MessageLog.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ReadBytes;
using test::support::WriteBytes;

const std::vector<std::string> kExample = {"a",     "4B241",      "-66636.019", "-37586.362",
                                           "4B242", "-66645.173", "-37534.481"};
const std::string kExampleText = "a 4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481";

class Containment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(P().c_str(), 0777), 0);
    ASSERT_EQ(mkdir(Outside().c_str(), 0777), 0);
    ASSERT_TRUE(test::support::CopyProgramTo(P()));
  }

  // The program folder, and a folder beside it that no run may touch.
  std::string P() const { return dir_ / "program"; }
  std::string Outside() const { return dir_ / "outside"; }

  int Run(const std::vector<std::string>& args, std::string* errors = nullptr) const {
    return test::support::RunProgram(P() + "/surveyline", args, errors);
  }
  int Run(const std::string& user, std::string* errors = nullptr) const {
    std::vector<std::string> args = kExample;
    args[0] = user;
    return Run(args, errors);
  }

  // Every name below folder with its kind, mode, size, link target and bytes' digest: what
  // "unchanged" compares.  Links are listed, never followed.
  static std::string State(const std::string& folder) {
    std::string state;
    test::support::RunCommand("cd '" + folder +
                                  "' && find . -printf '%p %y %m %s %l\\n' | sort && "
                                  "find . -type f -exec md5sum {} + | sort",
                              &state);
    return state;
  }
  // The program folder's state without the lock folder (a run takes its lock first).
  std::string ProgramState() const {
    std::string state;
    test::support::RunCommand(
        "cd '" + P() +
            "' && find . -path ./.locks -prune -o -printf '%p %y %m %s %l\\n' | sort && "
            "find . -path ./.locks -prune -o -type f -exec md5sum {} + | sort",
        &state);
    return state;
  }

  test::support::ScratchDir dir_;
};

// A setup that must make the run refuse: exit 1, stderr naming `named`, and neither the
// program folder (its lock folder aside) nor the outside folder changed.
struct Hostile {
  const char* what;
  std::function<void(const std::string& p, const std::string& outside)> setup;
  const char* named;  // below the program folder
};

TEST_F(Containment, HostileFoldersAreRefusedAndNothingIsWritten) {
  const auto ln = [](const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
  };
  const auto layer_of = [](const std::string& folder) {
    test::support::CopyTemplateLayer(folder);
    WriteBytes(folder + "/kobrant.prj", {'p'});
  };
  const std::vector<Hostile> cases = {
      {"the user folder is a link to an outside folder holding a layer",
       [&](const std::string& p, const std::string& out) {
         layer_of(out);
         ln(out, p + "/a");
       },
       "/a"},
      {"the user folder is a link to the template's folder",
       [&](const std::string& p, const std::string&) { ln(p + "/NewData", p + "/a"); }, "/a"},
      {"the user folder's Temp is a link to another user's folder",
       [&](const std::string& p, const std::string&) {
         ASSERT_EQ(mkdir((p + "/b").c_str(), 0777), 0);
         layer_of(p + "/b");
         ASSERT_EQ(mkdir((p + "/a").c_str(), 0777), 0);
         ln(p + "/b", p + "/a/Temp");
       },
       "/a/Temp"},
      {"a layer file is a link to an outside file",
       [&](const std::string& p, const std::string& out) {
         layer_of(out);
         ASSERT_EQ(mkdir((p + "/a").c_str(), 0777), 0);
         ASSERT_EQ(mkdir((p + "/a/Temp").c_str(), 0777), 0);
         layer_of(p + "/a");
         ASSERT_EQ(unlink((p + "/a/kobrant.shp").c_str()), 0);
         ln(out + "/kobrant.shp", p + "/a/kobrant.shp");
       },
       "/a/kobrant.shp"},
      {"the user folder is a file",
       [&](const std::string& p, const std::string&) { WriteBytes(p + "/a", {'x'}); }, "/a"},
      {"the lock folder is a link to an outside folder",
       [&](const std::string& p, const std::string& out) { ln(out, p + "/.locks"); }, "/.locks"},
  };
  for (const Hostile& c : cases) {
    test::support::RunCommand("rm -rf '" + P() + "/a' '" + P() + "/b' '" + P() + "/.locks' '" + Outside() +
                              "'/*");
    c.setup(P(), Outside());
    const std::string program_before = ProgramState();
    const std::string outside_before = State(Outside());
    std::string errors;
    EXPECT_EQ(Run("a", &errors), basMain::kExitLineNotStored) << c.what << "\n" << errors;
    EXPECT_NE(errors.find(P() + c.named), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(ProgramState(), program_before) << c.what;
    EXPECT_EQ(State(Outside()), outside_before) << c.what;
  }
}

TEST_F(Containment, ReadOnlyLayerIsNotReplaced) {
  ASSERT_EQ(Run("a"), basMain::kExitLineStored);
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    const std::string file = P() + "/a/kobrant" + ext;
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::string before = State(P() + "/a");
    std::string errors;
    EXPECT_EQ(Run({"a", "X", "-66000", "-37000", "Y", "-66100", "-37100"}, &errors),
              basMain::kExitLineNotStored)
        << ext;
    EXPECT_NE(errors.find("ファイルが読取専用になっています。[" + file + "]"), std::string::npos) << errors;
    EXPECT_EQ(State(P() + "/a"), before) << ext;
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
}

// A damaged template must not become anyone's layer: the run ends before creating anything.
TEST_F(Containment, DamagedTemplateTouchesNothing) {
  const std::string base = P() + "/NewData/kobrant";
  const std::vector<std::uint8_t> shp = ReadBytes(base + ".shp");
  const std::vector<std::uint8_t> shx = ReadBytes(base + ".shx");
  const std::vector<std::uint8_t> dbf = ReadBytes(base + ".dbf");
  struct Damage {
    const char* what;
    std::function<void()> apply;
    const char* named;
  };
  const std::vector<Damage> cases = {
      {"wrong shape type", [&] { test::support::CopyTemplateLayer(P() + "/NewData", "kobrant", 5); }, ".shp"},
      {"truncated main file",
       [&] { WriteBytes(base + ".shp", std::vector<std::uint8_t>(shp.begin(), shp.begin() + 60)); }, ".shp"},
      {"index with an extra entry",
       [&] {
         std::vector<std::uint8_t> longer = shx;
         const std::vector<std::uint8_t> entry = {0, 0, 0, 50, 0, 0, 0, 40};
         longer.insert(longer.end(), entry.begin(), entry.end());
         bytes::WriteI32BE(&longer[24], static_cast<std::int32_t>(longer.size() / 2));
         WriteBytes(base + ".shx", longer);
       },
       // The main file is read through its index, which sends it past its end.
       ".shp"},
      {"table header length off by one",
       [&] {
         std::vector<std::uint8_t> off = dbf;
         bytes::WriteI16LE(&off[8], static_cast<std::int16_t>(bytes::ReadI16LE(&off[8]) + 1));
         WriteBytes(base + ".dbf", off);
       },
       ".dbf"},
  };
  for (const Damage& c : cases) {
    WriteBytes(base + ".shp", shp);
    WriteBytes(base + ".shx", shx);
    WriteBytes(base + ".dbf", dbf);
    c.apply();
    const std::string before = State(P());
    std::string errors;
    EXPECT_EQ(Run("a", &errors), basMain::kExitLineNotStored) << c.what << "\n" << errors;
    EXPECT_NE(errors.find(base + c.named), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(State(P()), before) << c.what;
  }
}

// With standard error closed the messages must not land in the first file the run opens.
TEST_F(Containment, ClosedStandardErrorLeavesTheLockFileEmpty) {
  ASSERT_EQ(Run("a"), basMain::kExitLineStored);
  ASSERT_EQ(chmod((P() + "/a/kobrant.dbf").c_str(), 0444), 0);  // a failing run has messages to show
  std::string out;
  EXPECT_EQ(test::support::RunCommand(
                "'" + P() + "/surveyline' a S -66000 -37000 E -66100 -37100 2>&-; echo $?", &out),
            0);
  EXPECT_EQ(out, "1\n");
  EXPECT_TRUE(ReadBytes(P() + "/.locks/a.lock").empty());
}

// Without the program's folder nothing is looked for, or written, in the current folder.
TEST_F(Containment, UnknownProgramFolderTouchesNothing) {
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(P().c_str()), 0);
  const std::string before = State(P());
  test::support::MessageLog messages;
  std::string errors;
  testing::internal::CaptureStderr();
  const int status = basMain::Main(kExampleText, "");
  errors = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(status, basMain::kExitLineNotStored);
  EXPECT_NE(errors.find("program's folder"), std::string::npos) << errors;
  EXPECT_EQ(State(P()), before);
}

// What a killed run leaves (temporaries beside the layer and in Temp, backups, a user folder
// without Temp) is healed by the next run.
TEST_F(Containment, LeftoversOfAnInterruptedRunAreHealed) {
  const std::string a = P() + "/a/";
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"temporaries beside the layer and in Temp",
       [&] {
         WriteBytes(a + ".surveyline-tmp.kobrant.shp.999.0", {'x'});
         WriteBytes(a + ".surveyline-tmp.kobrant.dbf.999.4", {});
         WriteBytes(a + "Temp/.surveyline-tmp.kobrant.shx.999.2", {'y'});
       }},
      {"no Temp", [&] { test::support::RunCommand("rm -rf '" + a + "Temp'"); }},
      {"backups of the whole layer",
       [&] {
         for (const char* ext : {".shp", ".shx", ".dbf"}) {
           ASSERT_EQ(link((a + "kobrant" + ext).c_str(), (a + "kobrant@" + ext).c_str()), 0);
         }
       }},
      {"an empty user folder", [&] { test::support::RunCommand("rm -rf '" + a + "'* '" + a + "'.s*"); }},
  };
  for (const auto& [what, leave] : cases) {
    ASSERT_EQ(Run("a"), basMain::kExitLineStored) << what;
    leave();
    std::string errors;
    EXPECT_EQ(Run("a", &errors), basMain::kExitLineStored) << what << "\n" << errors;
    EXPECT_EQ(test::support::Leftovers(a), "") << what;
    const test::support::LayerState layer = test::support::CheckLayer(a + "kobrant");
    EXPECT_TRUE(layer.consistent && layer.records == 1) << what << ": " << layer.problem;
  }
}

}  // namespace
