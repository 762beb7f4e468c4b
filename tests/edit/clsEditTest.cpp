#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "edit/LayerCommit.h"
#include "edit/TempPath.h"
#include "edit/clsEdit.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/MessageLog.h"
#include "support/ScratchDir.h"

namespace {

using test::support::CheckLayer;
using test::support::Exists;
using test::support::ReadBytes;

const std::vector<std::string> kExtensions = {".shp", ".shx", ".dbf"};

PointCollection TwoPoints(double shift = 0.0) {
  return PointCollection{{137.0 + shift, 36.0}, {137.001 + shift, 36.002}};
}

PointCollection Square() {
  return PointCollection{{137.0, 36.0}, {137.0, 36.1}, {137.1, 36.1}, {137.1, 36.0}};
}

class EditSession : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(folder().c_str(), 0777);
    mkdir((folder() + "Temp").c_str(), 0777);
    basMain::strTempPath = folder() + "Temp/";
    test::support::CopyTemplateLayer(dir_.path() + "/work");
  }

  // The layer folder, ending in a separator as callers pass it.
  std::string folder() const { return dir_.path() + "/work/"; }
  std::string layer(const std::string& ext) const { return folder() + "kobrant" + ext; }
  std::string backup(const std::string& ext) const { return folder() + "kobrant@" + ext; }
  std::string working(const std::string& ext) const { return folder() + "Temp/kobrant" + ext; }

  std::vector<std::vector<std::uint8_t>> LayerBytes() const {
    std::vector<std::vector<std::uint8_t>> all;
    for (const auto& ext : kExtensions) all.push_back(ReadBytes(layer(ext)));
    return all;
  }

  // Stores n lines with S_KIJYUN = "L1", "L2", ... in one session.
  void StoreLines(int n) {
    clsEdit edit;
    ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
    for (int i = 1; i <= n; ++i) {
      const PointCollection line = TwoPoints(i * 0.01);
      ASSERT_TRUE(edit.AddLine(&line, "S_KIJYUN=L" + std::to_string(i) + "\tUSER=u"));
    }
    ASSERT_TRUE(edit.EndEdit(true));
  }

  test::support::ScratchDir dir_;
  test::support::MessageLog log_;
  platform::ScopedToday today_{platform::Date{2026, 12, 13}};
};

TEST_F(EditSession, EmptyLayerNameFailsWithoutTouchingAnything) {
  clsEdit edit;
  EXPECT_FALSE(edit.BeginEdit("", folder()));
  EXPECT_EQ(edit.LastError().Message(), "no layer name given");
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_FALSE(Exists(working(".shp")));
  EXPECT_FALSE(Exists(backup(".shp")));
}

TEST_F(EditSession, MissingMainFileIsReportedUnlessTableOnly) {
  std::remove(layer(".shp").c_str());
  clsEdit edit;
  EXPECT_FALSE(edit.BeginEdit("kobrant", folder()));
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0].text, "ファイルが存在しません。[" + folder() + "kobrant.shp]");
  EXPECT_EQ(log_.messages[0].title, "図形編集");
  EXPECT_EQ(log_.messages[0].icon, platform::MessageIcon::kExclamation);
  EXPECT_EQ(edit.WorkName(), "");

  edit.DbfFlg(true);
  EXPECT_TRUE(edit.BeginEdit("kobrant", folder()));
  EXPECT_EQ(log_.messages.size(), 1u);
  EXPECT_TRUE(Exists(working(".dbf")));
  EXPECT_FALSE(Exists(working(".shx")));
}

TEST_F(EditSession, ReadOnlyTableIsReportedAndNothingIsCopied) {
  chmod(layer(".dbf").c_str(), 0444);
  clsEdit edit;
  EXPECT_FALSE(edit.BeginEdit("kobrant", folder()));
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0].text, "ファイルが読取専用になっています。[" + folder() + "kobrant.dbf]");
  for (const auto& ext : kExtensions) {
    EXPECT_FALSE(Exists(working(ext))) << ext;
    EXPECT_FALSE(Exists(backup(ext))) << ext;
  }
}

TEST_F(EditSession, EveryExistenceCheckComesBeforeTheReadOnlyChecks) {
  chmod(layer(".shp").c_str(), 0444);
  std::remove(layer(".shx").c_str());
  clsEdit edit;
  EXPECT_FALSE(edit.BeginEdit("kobrant", folder()));
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0].text, "ファイルが存在しません。[" + folder() + "kobrant.shx]");
}

TEST_F(EditSession, MissingTempFolderFailsSilentlyAndLeavesBackups) {
  rmdir((folder() + "Temp").c_str());
  clsEdit edit;
  EXPECT_FALSE(edit.BeginEdit("kobrant", folder()));
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_TRUE(Exists(backup(".shp")));
}

TEST_F(EditSession, BackupsStandWhileOpenAndGoWhenStored) {
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  EXPECT_EQ(edit.WorkName(), "kobrant");
  EXPECT_EQ(edit.WorkPath(), folder() + "Temp/kobrant");
  for (const auto& ext : kExtensions) EXPECT_EQ(ReadBytes(backup(ext)), ReadBytes(layer(ext))) << ext;

  const PointCollection line = TwoPoints();
  ASSERT_TRUE(edit.AddLine(&line, "S_KIJYUN=A"));
  ASSERT_TRUE(edit.EndEdit(true));
  EXPECT_EQ(edit.WorkName(), "");
  EXPECT_EQ(edit.WorkPath(), folder() + "Temp/kobrant");
  for (const auto& ext : kExtensions) {
    EXPECT_FALSE(Exists(backup(ext))) << ext;
    // Moved into the layer, not linked: no name in the temp folder shares the layer's files.
    EXPECT_FALSE(Exists(working(ext))) << ext;
  }
  const test::support::LayerState state = CheckLayer(folder() + "kobrant");
  EXPECT_TRUE(state.consistent) << state.problem;
  EXPECT_EQ(state.records, 1);
}

TEST_F(EditSession, EndWithoutChangesWritesNothing) {
  const auto before = LayerBytes();
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  EXPECT_TRUE(edit.EndEdit(true));
  EXPECT_EQ(LayerBytes(), before);
  EXPECT_TRUE(Exists(backup(".shp")));  // a session without changes leaves its backups
}

TEST_F(EditSession, EndWithoutWritingDropsTheLine) {
  const auto before = LayerBytes();
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  const PointCollection line = TwoPoints();
  ASSERT_TRUE(edit.AddLine(&line, "S_KIJYUN=A"));
  EXPECT_TRUE(edit.EndEdit(false));
  EXPECT_EQ(LayerBytes(), before);
  EXPECT_FALSE(Exists(backup(".shp")));
}

TEST_F(EditSession, ClosedSessionRefusesEveryOperation) {
  clsEdit edit;
  const PointCollection line = TwoPoints();
  EXPECT_FALSE(edit.AddPoint(MapPoint{1, 2}, "S_KIJYUN=A"));
  EXPECT_FALSE(edit.EditPoint(MapPoint{1, 2}, "S_KIJYUN=A", 1));
  EXPECT_FALSE(edit.AddLine(&line, "S_KIJYUN=A"));
  EXPECT_FALSE(edit.EditLine(&line, "S_KIJYUN=A", 1));
  EXPECT_FALSE(edit.AddPolygon(&line, "S_KIJYUN=A"));
  EXPECT_FALSE(edit.EditPolygon(&line, "S_KIJYUN=A", 1));
  EXPECT_FALSE(edit.SelectFeature("S_KIJYUN", "A"));
  EXPECT_FALSE(edit.Delete());
  EXPECT_FALSE(edit.FileWrite());
  EXPECT_EQ(edit.GetCurrentRec("S_KIJYUN", "A"), 0);
  EXPECT_TRUE(edit.EndEdit(true));
}

TEST_F(EditSession, AbsentOrEmptyCollectionAddsNothing) {
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  const PointCollection empty;
  EXPECT_FALSE(edit.AddLine(nullptr, "S_KIJYUN=A"));
  EXPECT_FALSE(edit.AddLine(&empty, "S_KIJYUN=A"));
  EXPECT_TRUE(edit.EndEdit(true));  // nothing changed, nothing written
  EXPECT_EQ(CheckLayer(folder() + "kobrant").records, 0);
}

TEST_F(EditSession, SelectAndDeleteRemoveTheFeatureFromAllThreeFiles) {
  StoreLines(3);
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  EXPECT_FALSE(edit.Delete());  // nothing selected yet
  EXPECT_FALSE(edit.SelectFeature("S_KIJYUN", "L9"));
  EXPECT_EQ(edit.GetCurrentRec("s_kijyun", "L3"), 3);
  ASSERT_TRUE(edit.SelectFeature("S_KIJYUN", "L2"));
  EXPECT_TRUE(edit.Delete());
  EXPECT_FALSE(edit.Delete());  // the selection was consumed
  EXPECT_EQ(edit.GetCurrentRec("S_KIJYUN", "L3"), 2);
  ASSERT_TRUE(edit.EndEdit(true));
  const test::support::LayerState state = CheckLayer(folder() + "kobrant");
  EXPECT_TRUE(state.consistent) << state.problem;
  EXPECT_EQ(state.records, 2);
}

TEST_F(EditSession, DeletingTheLastFeatureStoresAnEmptyLayer) {
  StoreLines(1);
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  ASSERT_TRUE(edit.SelectFeature("S_KIJYUN", "L1"));
  ASSERT_TRUE(edit.Delete());
  ASSERT_TRUE(edit.EndEdit(true)) << edit.LastError();
  const test::support::LayerState state = CheckLayer(folder() + "kobrant");
  EXPECT_TRUE(state.consistent) << state.problem;
  EXPECT_EQ(state.records, 0);
  const std::vector<std::uint8_t> shp = ReadBytes(layer(".shp"));
  ASSERT_GE(shp.size(), 100u);
  EXPECT_TRUE(std::all_of(shp.begin() + 36, shp.begin() + 68, [](std::uint8_t b) { return b == 0; }))
      << "an empty layer has the empty box";
}

TEST_F(EditSession, BackupsAreSecondNamesOfTheLayerFiles) {
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  for (const auto& ext : kExtensions) {
    ASSERT_TRUE(Exists(layer(ext)) && Exists(backup(ext))) << ext;
    EXPECT_TRUE(test::support::SameFile(layer(ext), backup(ext))) << ext << ": the backup is no copy";
  }
}

TEST_F(EditSession, SourceBaseReplacesTheLayerWithTheTemplatePlusTheChanges) {
  StoreLines(3);
  mkdir((dir_.path() + "/template").c_str(), 0777);
  test::support::CopyTemplateLayer(dir_.path() + "/template");
  for (const std::string& folder_name : {std::string("work"), std::string("fresh")}) {
    mkdir((dir_.path() + "/" + folder_name).c_str(), 0777);
    clsEdit edit;
    edit.SourceBase(dir_.path() + "/template/kobrant");
    ASSERT_TRUE(edit.BeginEdit("kobrant", dir_.path() + "/" + folder_name + "/")) << edit.LastError();
    const PointCollection line = TwoPoints();
    ASSERT_TRUE(edit.AddLine(&line, "S_KIJYUN=T"));
    ASSERT_TRUE(edit.EndEdit(true)) << edit.LastError();
    const test::support::LayerState state = CheckLayer(dir_.path() + "/" + folder_name + "/kobrant");
    EXPECT_TRUE(state.consistent) << folder_name << ": " << state.problem;
    EXPECT_EQ(state.records, 1) << folder_name;
    EXPECT_EQ(test::support::Leftovers(dir_.path() + "/" + folder_name), "") << folder_name;
  }
}

TEST_F(EditSession, ReasonsNameTheLayerFilesNotTheWorkingCopies) {
  std::vector<std::uint8_t> shx = ReadBytes(layer(".shx"));
  shx.resize(60);  // cut inside the header
  test::support::WriteBytes(layer(".shx"), shx);
  clsEdit edit;
  EXPECT_FALSE(edit.BeginEdit("kobrant", folder()));
  EXPECT_EQ(edit.LastError().Message().rfind(folder() + "kobrant.", 0), 0u) << edit.LastError().Message();
  // Past the layer's folder (a scratch folder may itself lie below a "Temp", as on Windows).
  EXPECT_EQ(edit.LastError().Message().find("Temp", folder().size()), std::string::npos)
      << edit.LastError().Message();
}

TEST_F(EditSession, EditPolygonWritesTheWorkingCopiesAtOnce) {
  test::support::CopyTemplateLayer(dir_.path() + "/work", "kobrant", 5);
  {
    clsEdit edit;
    ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
    const PointCollection square = Square();
    ASSERT_TRUE(edit.AddPolygon(&square, "S_KIJYUN=P"));
    ASSERT_TRUE(edit.EndEdit(true));
  }
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  const auto before = ReadBytes(working(".shp"));
  const PointCollection triangle{{137.0, 36.0}, {137.2, 36.0}, {137.1, 36.2}};
  ASSERT_TRUE(edit.EditPolygon(&triangle, "S_KIJYUN=T", 1));
  EXPECT_NE(ReadBytes(working(".shp")), before);
  EXPECT_TRUE(CheckLayer(folder() + "Temp/kobrant").consistent);
  const auto written = ReadBytes(working(".shp"));
  ASSERT_TRUE(edit.EndEdit(false));  // the copies on disk already hold the change
  EXPECT_EQ(ReadBytes(layer(".shp")), written);
  // 3 corners + the closing point: content 22 + 2 + 8 * 4 words.
  const std::vector<std::uint8_t> shp = ReadBytes(layer(".shp"));
  EXPECT_EQ(shp.size(), 100u + 8u + 2u * (22 + 2 + 8 * 4));
  // The header's box is the triangle's, not the square's it replaced.
  double box[4];
  std::memcpy(box, &shp[36], sizeof box);
  EXPECT_EQ(box[0], 137.0);
  EXPECT_EQ(box[1], 36.0);
  EXPECT_EQ(box[2], 137.2);
  EXPECT_EQ(box[3], 36.2);
}

TEST_F(EditSession, TableOnlySessionEditsRowsButCannotAddOrDelete) {
  StoreLines(1);
  const auto shp_before = ReadBytes(layer(".shp"));
  clsEdit edit;
  edit.DbfFlg(true);
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  const PointCollection line = TwoPoints();
  EXPECT_FALSE(edit.AddLine(&line, "S_KIJYUN=X"));
  ASSERT_TRUE(edit.SelectFeature("S_KIJYUN", "L1"));
  EXPECT_FALSE(edit.Delete());
  EXPECT_TRUE(edit.EditLine(&line, "S_KIJYUN=X", 1));
  ASSERT_TRUE(edit.EndEdit(true));
  EXPECT_EQ(ReadBytes(layer(".shp")), shp_before);
  clsEdit reader;
  ASSERT_TRUE(reader.BeginEdit("kobrant", folder()));
  EXPECT_EQ(reader.GetCurrentRec("S_KIJYUN", "X"), 1);
}

TEST_F(EditSession, RefusedTableChangeIsUndoneInTheOtherFiles) {
  StoreLines(2);
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  ASSERT_TRUE(edit.FileWrite());
  const auto shp_before = ReadBytes(working(".shp"));
  const auto shx_before = ReadBytes(working(".shx"));
  // The table refuses an edit that names a field twice, after the main file took the shape.
  const PointCollection longer{{137.0, 36.0}, {137.5, 36.5}, {138.0, 36.0}};
  EXPECT_FALSE(edit.EditLine(&longer, "S_KIJYUN=A\tS_KIJYUN=B", 1));
  EXPECT_FALSE(edit.EditLine(&longer, "USER=x", 9));
  ASSERT_TRUE(edit.FileWrite());
  EXPECT_EQ(ReadBytes(working(".shp")), shp_before);
  EXPECT_EQ(ReadBytes(working(".shx")), shx_before);
  EXPECT_TRUE(edit.EndEdit(true));
}

// The table refuses to add after a row that was marked deleted (it has no number to follow).
TEST_F(EditSession, RefusedTableAddIsUndoneInTheOtherFiles) {
  StoreLines(1);
  std::vector<std::uint8_t> dbf = ReadBytes(layer(".dbf"));
  const std::size_t header_bytes = static_cast<std::size_t>(dbf[8] | dbf[9] << 8);
  dbf[header_bytes] = '*';
  test::support::WriteBytes(layer(".dbf"), dbf);
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  const PointCollection line = TwoPoints();
  EXPECT_FALSE(edit.AddLine(&line, "S_KIJYUN=A"));
  ASSERT_TRUE(edit.FileWrite());
  EXPECT_EQ(CheckLayer(folder() + "Temp/kobrant").records, 1);
  EXPECT_TRUE(CheckLayer(folder() + "Temp/kobrant").consistent);
}

// Fails each file operation of a whole session in turn: afterwards the layer files hold
// either the new layer (and the result says stored) or the old one, or else the backups do.
TEST_F(EditSession, AnyFailingFileOperationLeavesACompleteLayer) {
  StoreLines(1);
  const auto before = LayerBytes();
  const auto run_session = [&] {
    clsEdit edit;
    if (!edit.BeginEdit("kobrant", folder())) return false;
    const PointCollection line = TwoPoints(0.5);
    const bool added = edit.AddLine(&line, "S_KIJYUN=NEW");
    return edit.EndEdit(true) && added;
  };
  {
    test::support::FaultyFileSystem counting;
    platform::ScopedFileSystem scoped(counting);
    ASSERT_TRUE(run_session());
  }
  const auto after = LayerBytes();
  for (int n = 1;; ++n) {
    // Put the layer back to "before" and drop any backups.
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      test::support::WriteBytes(layer(kExtensions[i]), before[i]);
      std::remove(backup(kExtensions[i]).c_str());
    }
    test::support::FaultyFileSystem faulty;
    faulty.FailNthMutating(n);
    bool stored = false;
    {
      platform::ScopedFileSystem scoped(faulty);
      stored = run_session();
    }
    if (faulty.MutatingCalls() < n) break;  // every operation has had its turn
    SCOPED_TRACE("failing mutating call " + std::to_string(n));
    if (stored) {
      EXPECT_EQ(LayerBytes(), after);
      continue;
    }
    bool layer_is_old = true;
    bool backups_are_old = true;
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      layer_is_old =
          layer_is_old && Exists(layer(kExtensions[i])) && ReadBytes(layer(kExtensions[i])) == before[i];
      backups_are_old =
          backups_are_old && Exists(backup(kExtensions[i])) && ReadBytes(backup(kExtensions[i])) == before[i];
    }
    EXPECT_TRUE(layer_is_old || backups_are_old);
  }
}

// However a session ends, no name in the temp folder is left, and while it is open none
// shares a file with the template (a program writing there would change every user's).
TEST_F(EditSession, WorkingCopiesNeverOutliveTheSessionNorShareTheTemplate) {
  mkdir((dir_.path() + "/template").c_str(), 0777);
  test::support::CopyTemplateLayer(dir_.path() + "/template");

  struct Ending {
    const char* what;
    bool from_template;
    std::function<void(clsEdit&)> end;
  };
  const PointCollection line = TwoPoints();
  const std::vector<Ending> endings = {
      {"stored", false, [&](clsEdit& e) { ASSERT_TRUE(e.AddLine(&line, "S_KIJYUN=A") && e.EndEdit(true)); }},
      {"stored from the template", true,
       [&](clsEdit& e) { ASSERT_TRUE(e.AddLine(&line, "S_KIJYUN=A") && e.EndEdit(true)); }},
      {"ended without writing", false,
       [&](clsEdit& e) { ASSERT_TRUE(e.AddLine(&line, "S_KIJYUN=A") && e.EndEdit(false)); }},
      {"ended without changes", true, [](clsEdit& e) { ASSERT_TRUE(e.EndEdit(true)); }},
      {"left open", false, [](clsEdit&) {}},
  };
  for (const Ending& ending : endings) {
    {
      clsEdit edit;
      if (ending.from_template) edit.SourceBase(dir_.path() + "/template/kobrant");
      ASSERT_TRUE(edit.BeginEdit("kobrant", folder())) << ending.what << ": " << edit.LastError();
      // A session on the layer works on working copies from the start; one on the template
      // reads the template itself and makes its working copies only when it writes them.
      for (const auto& ext : kExtensions) {
        ASSERT_EQ(Exists(working(ext)), !ending.from_template) << ending.what << ext;
        if (Exists(working(ext))) {
          EXPECT_FALSE(test::support::SameFile(working(ext), dir_.path() + "/template/kobrant" + ext))
              << ending.what << ext;
        }
      }
      ending.end(edit);
    }
    for (const auto& ext : kExtensions) EXPECT_FALSE(Exists(working(ext))) << ending.what << ": " << ext;
  }
}

// A session on the template that is ended without writing still stores its changes' files as
// they stand: the template's bytes, copied (never a second name of the template) at the commit.
TEST_F(EditSession, AnUnwrittenSessionOnTheTemplateStoresCopiesOfTheTemplate) {
  mkdir((dir_.path() + "/template").c_str(), 0777);
  test::support::CopyTemplateLayer(dir_.path() + "/template");
  const PointCollection line = TwoPoints();
  clsEdit edit;
  edit.SourceBase(dir_.path() + "/template/kobrant");
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder())) << edit.LastError();
  ASSERT_TRUE(edit.AddLine(&line, "S_KIJYUN=A"));
  ASSERT_TRUE(edit.EndEdit(false)) << edit.LastError();
  for (const auto& ext : kExtensions) {
    const std::string template_file = dir_.path() + "/template/kobrant" + ext;
    EXPECT_EQ(ReadBytes(layer(ext)), ReadBytes(template_file)) << ext;
    EXPECT_FALSE(test::support::SameFile(layer(ext), template_file)) << ext;
    EXPECT_FALSE(Exists(working(ext))) << ext;
  }
}

// A layer that had none of the three files gets empty placeholder backups, made durable with
// the others: a commit cut short is then undone by removing what it added.
TEST_F(EditSession, MissingLayerFilesGetEmptyPlaceholderBackups) {
  mkdir((dir_.path() + "/template").c_str(), 0777);
  test::support::CopyTemplateLayer(dir_.path() + "/template");
  const std::string fresh = dir_.path() + "/fresh/";
  mkdir(fresh.c_str(), 0777);
  clsEdit edit;
  edit.SourceBase(dir_.path() + "/template/kobrant");
  ASSERT_TRUE(edit.BeginEdit("kobrant", fresh)) << edit.LastError();
  for (const auto& ext : kExtensions) {
    ASSERT_TRUE(Exists(fresh + "kobrant@" + ext)) << ext;
    EXPECT_TRUE(ReadBytes(fresh + "kobrant@" + ext).empty()) << ext;
  }
}

// A backup that cannot be removed after the layer is durable costs nothing: the session
// reports the lines stored with a warning, and the next recovery keeps the new layer.
TEST_F(EditSession, BackupLeftAfterADurableCommitIsAWarningAndTheNextRecoveryKeepsTheLayer) {
  StoreLines(1);
  for (int nth = 0; nth <= 3; ++nth) {  // 0: every removal fails
    const auto before = LayerBytes();
    clsEdit edit;
    ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
    const PointCollection line = TwoPoints(0.1 * nth);
    ASSERT_TRUE(edit.AddLine(&line, "S_KIJYUN=N" + std::to_string(nth)));
    test::support::FaultyFileSystem faulty;
    {
      const platform::ScopedFileSystem installed(faulty);
      // The removals of the three backups are the only removals of the session's end.
      if (nth == 0) faulty.FailAlways(test::support::FsOp::kRemoveFile);
      faulty.FailNth(test::support::FsOp::kRemoveFile, nth);
      ASSERT_TRUE(edit.EndEdit(true)) << edit.LastError();
    }
    EXPECT_NE(edit.Warning().find("backup"), std::string::npos) << nth << ": " << edit.Warning();
    const auto stored = LayerBytes();
    ASSERT_NE(stored, before);
    const platform::Status reason = edit::RecoverLayer(folder(), "kobrant", folder() + "Temp/");
    ASSERT_TRUE(reason.ok()) << reason;
    EXPECT_EQ(LayerBytes(), stored) << nth;
    for (const auto& ext : kExtensions) EXPECT_FALSE(Exists(backup(ext))) << nth << ext;
  }
}

// Backups whose folder cannot be synced are no backups: the session opens (the commit syncs
// them with the working copies), and the commit then stores nothing and says why instead of
// failing without a reason.
TEST_F(EditSession, BackupsThatCannotBeSyncedStopTheCommitWithTheReason) {
  StoreLines(1);
  const auto before = LayerBytes();
  test::support::FaultyFileSystem faulty;
  const platform::ScopedFileSystem installed(faulty);
  faulty.FailAlways(test::support::FsOp::kSyncFolder);
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder()));
  EXPECT_EQ(edit.LastError().Message(), "");
  const PointCollection line = TwoPoints(0.5);
  ASSERT_TRUE(edit.AddLine(&line, "S_KIJYUN=N"));
  EXPECT_FALSE(edit.EndEdit(true));
  EXPECT_NE(edit.LastError().Message().find("cannot sync the working copies and the backups: "),
            std::string::npos)
      << edit.LastError();
  EXPECT_EQ(LayerBytes(), before);
}

}  // namespace

namespace {

// Every refused operation says why, in words of its own (not a reason left from an earlier
// call), and the next success leaves no reason behind.
TEST_F(EditSession, EveryRefusalSaysWhyAndSuccessClearsTheReason) {
  enum class Session { kClosed, kOpen, kTableOnly };
  struct Case {
    const char* what;
    Session session;
    std::function<bool(clsEdit&)> operation;
    const char* reason;
  };
  const PointCollection line = TwoPoints();
  const PointCollection empty;
  const std::vector<Case> cases = {
      {"add, closed", Session::kClosed, [&](clsEdit& e) { return e.AddLine(&line, "S_KIJYUN=A"); },
       "no layer is open"},
      {"edit, closed", Session::kClosed, [&](clsEdit& e) { return e.EditLine(&line, "S_KIJYUN=A", 1); },
       "no layer is open"},
      {"select, closed", Session::kClosed, [](clsEdit& e) { return e.SelectFeature("S_KIJYUN", "L1"); },
       "no layer is open"},
      {"delete, closed", Session::kClosed, [](clsEdit& e) { return e.Delete(); }, "no layer is open"},
      {"write, closed", Session::kClosed, [](clsEdit& e) { return e.FileWrite(); }, "no layer is open"},
      {"begin without a layer name", Session::kClosed, [&](clsEdit& e) { return e.BeginEdit("", folder()); },
       "no layer name given"},
      {"add without points", Session::kOpen, [](clsEdit& e) { return e.AddLine(nullptr, "S_KIJYUN=A"); },
       "no points given"},
      {"add of no points", Session::kOpen, [&](clsEdit& e) { return e.AddLine(&empty, "S_KIJYUN=A"); },
       "no points given"},
      {"edit without points", Session::kOpen, [](clsEdit& e) { return e.EditLine(nullptr, "S_KIJYUN=A", 1); },
       "no points given"},
      {"edit of a record not there", Session::kOpen,
       [&](clsEdit& e) { return e.EditLine(&line, "S_KIJYUN=A", 9); }, "no record 9 "},
      {"a point over a line", Session::kOpen,
       [](clsEdit& e) {
         return e.EditPoint({1, 2}, "S_KIJYUN=A", 1);
       },
       "not a point"},
      {"a field given twice", Session::kOpen,
       [&](clsEdit& e) { return e.EditLine(&line, "S_KIJYUN=A\tS_KIJYUN=B", 1); }, "given twice"},
      {"no such row", Session::kOpen, [](clsEdit& e) { return e.SelectFeature("S_KIJYUN", "L9"); },
       "no row holds \"L9\""},
      {"delete with nothing selected", Session::kOpen, [](clsEdit& e) { return e.Delete(); },
       "no feature is selected"},
      {"add to a table", Session::kTableOnly, [&](clsEdit& e) { return e.AddLine(&line, "S_KIJYUN=A"); },
       "table-only"},
      {"delete from a table", Session::kTableOnly,
       [](clsEdit& e) { return e.SelectFeature("S_KIJYUN", "L1") && e.Delete(); }, "table-only"},
  };
  StoreLines(2);
  for (const Case& c : cases) {
    clsEdit edit;
    edit.DbfFlg(c.session == Session::kTableOnly);
    if (c.session != Session::kClosed) {
      ASSERT_TRUE(edit.BeginEdit("kobrant", folder())) << c.what;
      // A reason of an earlier refusal, which the case must not leave standing.
      ASSERT_FALSE(edit.EditLine(&line, "USER=x", 77));
    }
    EXPECT_FALSE(c.operation(edit)) << c.what;
    EXPECT_NE(edit.LastError().Message().find(c.reason), std::string::npos)
        << c.what << ": " << edit.LastError().Message();
    // The earlier refusal's words, not its bare number: the message names the layer's file,
    // whose random folder name may hold "77".
    EXPECT_EQ(edit.LastError().Message().find("record 77"), std::string::npos)
        << c.what << ": " << edit.LastError().Message();
    if (c.session == Session::kClosed) continue;
    EXPECT_TRUE(edit.SelectFeature("S_KIJYUN", "L1")) << c.what;
    EXPECT_TRUE(edit.LastError().ok()) << c.what << ": " << edit.LastError();
    EXPECT_TRUE(edit.EndEdit(false)) << c.what;
  }
}

}  // namespace
