// Recovery of a work folder after an interrupted edit session, one case for each state a
// commit can be cut in (and a few it cannot, made by hand): the layer's names end up
// holding the old or the new layer whole, the backups and our temporaries are gone, and
// nothing else is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "edit/LayerRecovery.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::Exists;
using test::support::ReadBytes;
using test::support::WriteBytes;

const std::array<std::string, 3> kExtensions = {".shp", ".shx", ".dbf"};

// What a layer name holds.
enum class L { kMissing, kOld, kNew };
// What a backup name holds: nothing, a second name of the layer's (old) file, a copy of
// it (no hard links), or the old file while the layer's name holds the new one.
enum class B { kNone, kLink, kCopy, kOld };

struct Case {
  const char* what;
  std::array<L, 3> layer;
  std::array<B, 3> backup;
  L want;  // what every layer name holds afterwards
};

const Case kCases[] = {
    {"no session was under way", {L::kOld, L::kOld, L::kOld}, {B::kNone, B::kNone, B::kNone}, L::kOld},
    {"backups made, commit not begun", {L::kOld, L::kOld, L::kOld}, {B::kLink, B::kLink, B::kLink}, L::kOld},
    {"backups copied, commit not begun",
     {L::kOld, L::kOld, L::kOld},
     {B::kCopy, B::kCopy, B::kCopy},
     L::kOld},
    {"backups made, a layer file lost",
     {L::kOld, L::kMissing, L::kOld},
     {B::kLink, B::kOld, B::kLink},
     L::kOld},
    {"backups made, every layer file lost",
     {L::kMissing, L::kMissing, L::kMissing},
     {B::kOld, B::kOld, B::kOld},
     L::kOld},
    {"cut after the first rename", {L::kNew, L::kOld, L::kOld}, {B::kOld, B::kLink, B::kLink}, L::kOld},
    {"cut after the second rename", {L::kNew, L::kNew, L::kOld}, {B::kOld, B::kOld, B::kLink}, L::kOld},
    {"cut after the second rename, copied backups",
     {L::kNew, L::kNew, L::kOld},
     {B::kOld, B::kOld, B::kCopy},
     L::kOld},
    {"cut between the renames, a layer file lost",
     {L::kNew, L::kMissing, L::kOld},
     {B::kOld, B::kOld, B::kLink},
     L::kOld},
    {"renames done, backups not yet removed",
     {L::kNew, L::kNew, L::kNew},
     {B::kOld, B::kOld, B::kOld},
     L::kNew},
    {"renames done, one backup removed", {L::kNew, L::kNew, L::kNew}, {B::kNone, B::kOld, B::kOld}, L::kNew},
    {"renames done, two backups removed",
     {L::kNew, L::kNew, L::kNew},
     {B::kNone, B::kNone, B::kOld},
     L::kNew},
    {"cut while making the backups", {L::kOld, L::kOld, L::kOld}, {B::kLink, B::kNone, B::kNone}, L::kOld},
    {"cut while making the backups, a layer file lost",
     {L::kMissing, L::kOld, L::kOld},
     {B::kOld, B::kNone, B::kNone},
     L::kOld},
};

std::vector<std::uint8_t> Content(L which, const std::string& ext) {
  const std::string text = (which == L::kOld ? "old layer " : "new layer ") + ext;
  return {text.begin(), text.end()};
}

std::string Name(L which) { return which == L::kOld ? "old" : which == L::kNew ? "new" : "missing"; }

class LayerRecovery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(Temp().c_str(), 0777), 0); }

  // The folder as c describes it, with what an interrupted run leaves besides the layer and
  // what is not ours to remove.
  void Build(const Case& c) const {
    test::support::RunCommand("rm -f '" + Folder() + "'kobrant.s* '" + Folder() + "'kobrant.dbf '" +
                              Folder() + "'kobrant@*");
    for (const std::string& path :
         {Folder() + std::string(platform::kTemporaryPrefix) + "kobrant.shp.4242.0",
          Folder() + std::string(platform::kTemporaryPrefix) + "kobrant.dbf.4242.7",
          Temp() + std::string(platform::kTemporaryPrefix) + "kobrant.shx.4242.1", Folder() + "kobrant.prj",
          Folder() + "notes.surveyline-tmp.txt", Temp() + "kobrant.shp"}) {
      if (!path.starts_with(Temp()) || Exists(Temp())) WriteBytes(path, {'x'});
    }
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const std::string& ext = kExtensions[i];
      if (c.layer[i] != L::kMissing) WriteBytes(Layer(ext), Content(c.layer[i], ext));
      switch (c.backup[i]) {
        case B::kNone:
          break;
        case B::kLink:
          ASSERT_EQ(link(Layer(ext).c_str(), Backup(ext).c_str()), 0) << c.what;
          break;
        case B::kCopy:
          WriteBytes(Backup(ext), ReadBytes(Layer(ext)));
          break;
        case B::kOld:
          WriteBytes(Backup(ext), Content(L::kOld, ext));
          break;
      }
    }
  }

  std::string Folder() const { return dir_.path() + "/"; }
  std::string Temp() const { return Folder() + "Temp/"; }
  std::string Layer(const std::string& ext) const { return Folder() + "kobrant" + ext; }
  std::string Backup(const std::string& ext) const { return Folder() + "kobrant@" + ext; }

  // Everything in the folder tree, for "nothing else was touched".
  std::string Listing() const {
    std::string listing;
    test::support::RunCommand("cd '" + dir_.path() + "' && find . | sort", &listing);
    return listing;
  }

  test::support::ScratchDir dir_;
};

TEST_F(LayerRecovery, EveryStateOfAnInterruptedCommit) {
  for (const Case& c : kCases) {
    Build(c);
    std::string reason;
    ASSERT_TRUE(edit::RecoverLayer(Folder(), "kobrant", Temp(), reason)) << c.what << ": " << reason;
    for (const std::string& ext : kExtensions) {
      ASSERT_TRUE(Exists(Layer(ext))) << c.what << ": " << ext << " missing";
      EXPECT_EQ(ReadBytes(Layer(ext)), Content(c.want, ext))
          << c.what << ": " << ext << " is not the " << Name(c.want) << " one";
      EXPECT_FALSE(Exists(Backup(ext))) << c.what << ": backup " << ext << " left";
    }
    EXPECT_EQ(Listing(),
              ".\n./Temp\n./Temp/kobrant.shp\n./kobrant.dbf\n./kobrant.prj\n./kobrant.shp\n./kobrant.shx\n"
              "./notes.surveyline-tmp.txt\n")
        << c.what;
    // Recovering a recovered folder changes nothing.
    ASSERT_TRUE(edit::RecoverLayer(Folder(), "kobrant", Temp(), reason)) << c.what << ": " << reason;
    for (const std::string& ext : kExtensions)
      EXPECT_EQ(ReadBytes(Layer(ext)), Content(c.want, ext)) << c.what;
  }
}

TEST_F(LayerRecovery, MissingTempFolderIsNoFailure) {
  test::support::RunCommand("rm -rf '" + Temp() + "'");
  Build(kCases[6]);
  std::string reason;
  ASSERT_TRUE(edit::RecoverLayer(Folder(), "kobrant", Temp(), reason)) << reason;
  for (const std::string& ext : kExtensions) EXPECT_EQ(ReadBytes(Layer(ext)), Content(L::kOld, ext)) << ext;
}

// A restore that keeps failing must not cost the layer's names: nothing is removed before
// the restore succeeded, and a later call finishes the job.
TEST_F(LayerRecovery, FailedRestoreRemovesNothingAndCanBeRetried) {
  const Case& cut = kCases[6];  // cut after the second rename: two layer files new, one old
  for (const bool hard_links : {true, false}) {
    for (const test::support::FsOp op :
         {test::support::FsOp::kRenameFile, test::support::FsOp::kSyncFolder}) {
      for (int nth = 1; nth <= 3; ++nth) {
        Build(cut);
        const std::string label = std::string(hard_links ? "" : "no hard links, ") + "operation " +
                                  std::to_string(static_cast<int>(op)) + " call " + std::to_string(nth);
        test::support::FaultyFileSystem faulty;
        faulty.FailNth(op, nth);
        if (!hard_links) faulty.FailAlways(test::support::FsOp::kLinkFile);
        std::string reason;
        bool recovered = false;
        {
          const platform::ScopedFileSystem installed(faulty);
          recovered = edit::RecoverLayer(Folder(), "kobrant", Temp(), reason);
        }
        if (faulty.Calls(op) < nth) continue;  // that call never came
        if (!recovered) {                      // else a fallback (renaming the backup itself) took over
          EXPECT_NE(reason.find("injected failure"), std::string::npos) << label << ": " << reason;
          for (const std::string& ext : kExtensions) {
            // Each name holds the old file, or the new one with the old still under its backup name.
            ASSERT_TRUE(Exists(Layer(ext))) << label << ": " << ext;
            if (ReadBytes(Layer(ext)) != Content(L::kOld, ext)) {
              ASSERT_TRUE(Exists(Backup(ext))) << label << ": " << ext;
              EXPECT_EQ(ReadBytes(Backup(ext)), Content(L::kOld, ext)) << label << ": " << ext;
            }
          }
          test::support::FaultyFileSystem retry;
          if (!hard_links) retry.FailAlways(test::support::FsOp::kLinkFile);
          std::string retry_reason;
          const platform::ScopedFileSystem installed(retry);
          ASSERT_TRUE(edit::RecoverLayer(Folder(), "kobrant", Temp(), retry_reason))
              << label << ": " << retry_reason;
        }
        for (const std::string& ext : kExtensions) {
          EXPECT_EQ(ReadBytes(Layer(ext)), Content(L::kOld, ext)) << label << ": " << ext;
          EXPECT_FALSE(Exists(Backup(ext))) << label << ": " << ext;
        }
      }
    }
  }
}

}  // namespace
