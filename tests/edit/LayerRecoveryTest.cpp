// Recovery of a work folder after an interrupted edit session, one case for each state a
// commit can be cut in (and a few it cannot, made by hand): the layer's names end up
// holding the old or the new layer whole, the backups and our temporaries are gone, and
// nothing else is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/LayerCommit.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::Exists;
using test::support::ReadBytes;
using test::support::WriteBytes;

const std::array<std::string, 3> kExtensions = {".shp", ".shx", ".dbf"};

// What a layer name holds (each written as a file of its own).
enum class L { kMissing, kOld, kNew };
// What a backup name holds: nothing, a second name of the layer's file, a copy of it (no
// hard links), the old file while the layer's name holds another, or an empty placeholder
// (the layer had no such file).
enum class B { kNone, kLink, kCopy, kOld, kPlaceholder };

struct Case {
  const char* what;
  std::array<L, 3> layer;
  std::array<B, 3> backup;
  std::array<L, 3> want;  // what each layer name holds afterwards
  bool hard_links = true;
};

constexpr std::array<L, 3> kAllOld = {L::kOld, L::kOld, L::kOld};
constexpr std::array<L, 3> kAllNew = {L::kNew, L::kNew, L::kNew};
constexpr std::array<L, 3> kNoLayer = {L::kMissing, L::kMissing, L::kMissing};
constexpr std::array<B, 3> kPlaceholders = {B::kPlaceholder, B::kPlaceholder, B::kPlaceholder};

const Case kCases[] = {
    {"no session was under way", kAllOld, {B::kNone, B::kNone, B::kNone}, kAllOld},
    {"backups made, commit not begun", kAllOld, {B::kLink, B::kLink, B::kLink}, kAllOld},
    {"backups copied, commit not begun", kAllOld, {B::kCopy, B::kCopy, B::kCopy}, kAllOld, false},
    {"cut while making the backups", kAllOld, {B::kLink, B::kNone, B::kNone}, kAllOld},
    {"cut after the first rename", {L::kNew, L::kOld, L::kOld}, {B::kOld, B::kLink, B::kLink}, kAllOld},
    {"cut after the second rename", {L::kNew, L::kNew, L::kOld}, {B::kOld, B::kOld, B::kLink}, kAllOld},
    {"cut after the second rename, copied backups",
     {L::kNew, L::kNew, L::kOld},
     {B::kOld, B::kOld, B::kCopy},
     kAllOld,
     false},
    {"power cut that kept the second rename only",
     {L::kOld, L::kNew, L::kOld},
     {B::kLink, B::kOld, B::kLink},
     kAllOld},
    {"renames done, backups not yet removed", kAllNew, {B::kOld, B::kOld, B::kOld}, kAllNew},
    {"renames done, backups copied and not yet removed",
     kAllNew,
     {B::kOld, B::kOld, B::kOld},
     kAllNew,
     false},
    // A new file can equal the old one byte for byte (the same line stored again); with
    // hard links only the file, not its bytes, tells that it was renamed.
    {"renames done, a new file equal to the old one, backups not yet removed",
     {L::kNew, L::kOld, L::kNew},
     {B::kOld, B::kOld, B::kOld},
     {L::kNew, L::kOld, L::kNew}},
    {"renames done, the first backup removed", kAllNew, {B::kNone, B::kOld, B::kOld}, kAllNew},
    // Unsynced removals: a power cut may keep any of them, not only the first ones.
    {"renames done, only the last backup's removal kept", kAllNew, {B::kOld, B::kOld, B::kNone}, kAllNew},
    {"renames done, only the middle backup's removal kept", kAllNew, {B::kOld, B::kNone, B::kOld}, kAllNew},
    {"first commit, backups being made", kNoLayer, {B::kPlaceholder, B::kNone, B::kNone}, kNoLayer},
    {"first commit, renames not begun", kNoLayer, kPlaceholders, kNoLayer},
    {"first commit cut after its first rename", {L::kNew, L::kMissing, L::kMissing}, kPlaceholders, kNoLayer},
    {"first commit, power cut that kept the last rename only",
     {L::kMissing, L::kMissing, L::kNew},
     kPlaceholders,
     kNoLayer},
    {"first commit, renames done, placeholders not yet removed", kAllNew, kPlaceholders, kAllNew},
    {"a layer file lost while the backups stand (by hand)",
     {L::kOld, L::kMissing, L::kOld},
     {B::kLink, B::kOld, B::kLink},
     kAllOld},
};

std::vector<std::uint8_t> Content(L which, const std::string& ext) {
  const std::string text = (which == L::kOld ? "old layer " : "new layer ") + ext;
  return {text.begin(), text.end()};
}

std::string Name(L which) { return which == L::kOld ? "old" : which == L::kNew ? "new" : "missing"; }

// Runs the recovery, on a file system without hard links when asked.
platform::Status Recover(const std::string& folder, const std::string& temp, bool hard_links) {
  if (hard_links) return edit::RecoverLayer(folder, "kobrant", temp);
  test::support::FaultyFileSystem without_links;
  without_links.FailAlways(test::support::FsOp::kLinkFile);
  const platform::ScopedFileSystem installed(without_links);
  return edit::RecoverLayer(folder, "kobrant", temp);
}

class LayerRecovery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(Temp().c_str(), 0777), 0); }

  // The folder as c describes it, with what an interrupted run leaves besides the layer and
  // what is not ours to remove.
  void Build(const Case& c) const {
    // What the case before left of the layer and its backups.
    for (const std::string& ext : kExtensions) {
      std::error_code ignored;
      std::filesystem::remove(test::support::NativePath(Layer(ext)), ignored);
      std::filesystem::remove(test::support::NativePath(Backup(ext)), ignored);
    }
    for (const std::string& path :
         {Folder() + std::string(platform::kTemporaryPrefix) + "kobrant.shp.4242.0",
          Folder() + std::string(platform::kTemporaryPrefix) + "kobrant.dbf.4242.7",
          Temp() + std::string(platform::kTemporaryPrefix) + "kobrant.shx.4242.1", Folder() + "kobrant.prj",
          Folder() + "notes.surveyline-tmp.txt", Temp() + "kobrant.shp", Temp() + "kobrant.dbf",
          Temp() + "kobrant.shp.txt", Temp() + "other.shp"}) {
      if (!path.starts_with(Temp()) || Exists(Temp())) WriteBytes(path, {'x'});
    }
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const std::string& ext = kExtensions[i];
      if (c.layer[i] != L::kMissing) WriteBytes(Layer(ext), Content(c.layer[i], ext));
      switch (c.backup[i]) {
        case B::kNone:
          break;
        case B::kLink:
          ASSERT_TRUE(test::support::HardLink(Layer(ext), Backup(ext))) << c.what;
          break;
        case B::kCopy:
          WriteBytes(Backup(ext), ReadBytes(Layer(ext)));
          break;
        case B::kOld:
          WriteBytes(Backup(ext), Content(L::kOld, ext));
          break;
        case B::kPlaceholder:
          WriteBytes(Backup(ext), {});
          break;
      }
    }
  }

  std::string Folder() const { return dir_.path() + "/"; }
  std::string Temp() const { return Folder() + "Temp/"; }
  std::string Layer(const std::string& ext) const { return Folder() + "kobrant" + ext; }
  std::string Backup(const std::string& ext) const { return Folder() + "kobrant@" + ext; }

  // Everything in the folder tree, for "nothing else was touched".
  std::string Listing() const { return test::support::TreeListing(dir_.path()); }

  test::support::ScratchDir dir_;
};

TEST_F(LayerRecovery, EveryStateOfAnInterruptedCommit) {
  for (const Case& c : kCases) {
    Build(c);
    platform::Status reason = Recover(Folder(), Temp(), c.hard_links);
    ASSERT_TRUE(reason.ok()) << c.what << ": " << reason;
    std::string layer_names;
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      const std::string& ext = kExtensions[i];
      if (c.want[i] == L::kMissing) {
        EXPECT_FALSE(Exists(Layer(ext))) << c.what << ": " << ext << " is there";
      } else {
        ASSERT_TRUE(Exists(Layer(ext))) << c.what << ": " << ext << " missing";
        EXPECT_EQ(ReadBytes(Layer(ext)), Content(c.want[i], ext))
            << c.what << ": " << ext << " is not the " << Name(c.want[i]) << " one";
        layer_names += "./kobrant" + ext + "\n";
      }
      EXPECT_FALSE(Exists(Backup(ext))) << c.what << ": backup " << ext << " left";
    }
    // The working copies and temporaries go; a name that only looks like ours stays.
    const std::string expected = "Temp\nTemp/kobrant.shp.txt\nTemp/other.shp\n" +
                                 std::string(Exists(Layer(".dbf")) ? "kobrant.dbf\n" : "") + "kobrant.prj\n" +
                                 std::string(Exists(Layer(".shp")) ? "kobrant.shp\n" : "") +
                                 std::string(Exists(Layer(".shx")) ? "kobrant.shx\n" : "") +
                                 "notes.surveyline-tmp.txt\n";
    EXPECT_EQ(Listing(), expected) << c.what;
    // Recovering a recovered folder changes nothing.
    reason = Recover(Folder(), Temp(), c.hard_links);
    ASSERT_TRUE(reason.ok()) << c.what << ": " << reason;
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
      if (c.want[i] == L::kMissing) continue;
      EXPECT_EQ(ReadBytes(Layer(kExtensions[i])), Content(c.want[i], kExtensions[i])) << c.what;
    }
  }
}

TEST_F(LayerRecovery, MissingTempFolderIsNoFailure) {
  ASSERT_TRUE(test::support::RemoveTree(Temp()));
  Build(kCases[5]);
  const platform::Status reason = edit::RecoverLayer(Folder(), "kobrant", Temp());
  ASSERT_TRUE(reason.ok()) << reason;
  for (const std::string& ext : kExtensions) EXPECT_EQ(ReadBytes(Layer(ext)), Content(L::kOld, ext)) << ext;
}

// A restore that keeps failing must not cost the layer's names: nothing is removed before
// the restore succeeded, and a later call finishes the job.
TEST_F(LayerRecovery, FailedRestoreRemovesNothingAndCanBeRetried) {
  const Case& cut = kCases[5];  // cut after the second rename: two layer files new, one old
  for (const bool hard_links : {true, false}) {
    for (const test::support::FsOp op : {test::support::FsOp::kRenameFile, test::support::FsOp::kSyncFolder,
                                         test::support::FsOp::kWriteFile}) {
      for (int nth = 1; nth <= 3; ++nth) {
        Build(cut);
        const std::string label = std::string(hard_links ? "" : "no hard links, ") + "operation " +
                                  std::to_string(static_cast<int>(op)) + " call " + std::to_string(nth);
        test::support::FaultyFileSystem faulty;
        faulty.FailNth(op, nth);
        if (!hard_links) faulty.FailAlways(test::support::FsOp::kLinkFile);
        platform::Status reason;
        {
          const platform::ScopedFileSystem installed(faulty);
          reason = edit::RecoverLayer(Folder(), "kobrant", Temp());
        }
        const bool recovered = reason.ok();
        if (faulty.Calls(op) < nth) continue;  // that call never came
        // The backup name itself never takes the layer's name: a restore that cannot make a
        // second name or a copy fails, and leaves every backup for the next try.
        EXPECT_FALSE(recovered && op == test::support::FsOp::kRenameFile && nth == 1) << label;
        if (!recovered) {
          EXPECT_NE(reason.Message().find("injected failure"), std::string::npos) << label << ": " << reason;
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
          const platform::ScopedFileSystem installed(retry);
          const platform::Status retry_reason = edit::RecoverLayer(Folder(), "kobrant", Temp());
          ASSERT_TRUE(retry_reason.ok()) << label << ": " << retry_reason;
        }
        for (const std::string& ext : kExtensions) {
          EXPECT_EQ(ReadBytes(Layer(ext)), Content(L::kOld, ext)) << label << ": " << ext;
          EXPECT_FALSE(Exists(Backup(ext))) << label << ": " << ext;
        }
      }
    }
  }
}

// A committed layer one of whose new files equals its old one, with every backup left: one
// failed call while the recovery asks whether this file system has hard links must not make
// it compare bytes and take the layer for one cut between its renames.
TEST_F(LayerRecovery, OneFailedLinkDoesNotRevertACommittedLayer) {
  const Case committed{
      "", {L::kNew, L::kOld, L::kNew}, {B::kOld, B::kOld, B::kOld}, {L::kNew, L::kOld, L::kNew}};
  Build(committed);
  test::support::FaultyFileSystem faulty;
  faulty.FailNth(test::support::FsOp::kLinkFile, 1);
  {
    const platform::ScopedFileSystem installed(faulty);
    const platform::Status reason = edit::RecoverLayer(Folder(), "kobrant", Temp());
    ASSERT_TRUE(reason.ok()) << reason;
  }
  ASSERT_GE(faulty.Calls(test::support::FsOp::kLinkFile), 1);
  for (std::size_t i = 0; i < kExtensions.size(); ++i)
    EXPECT_EQ(ReadBytes(Layer(kExtensions[i])), Content(committed.want[i], kExtensions[i])) << kExtensions[i];
}

}  // namespace
