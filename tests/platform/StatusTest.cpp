// The error type every layer reports through, and the reason of the file system, of its
// test doubles and of a file being written: set by a failure, gone after the next success.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/PowerCutFileSystem.h"
#include "support/ScratchDir.h"

namespace {

using platform::Status;

// A default Status is success: every accessor is empty or absent, and streaming it shows the word
// "ok" instead of an empty message.
TEST(Status, SuccessHoldsNothing) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.Message(), "");
  EXPECT_EQ(ok.file(), "");
  EXPECT_FALSE(ok.record().has_value());
  EXPECT_FALSE(ok.byte().has_value());
  std::ostringstream shown;
  shown << ok;
  EXPECT_EQ(shown.str(), "ok");
}

// Each case gives the Message() and file() a failure must report: InFile joins file and words with
// ": ", Failure keeps its words as given and names a file only when handed one, and Prefixed and
// Reworded change the words but keep the file.
TEST(Status, FailuresReadAsTheirWordsWithTheFileBeside) {
  const struct {
    const char* what;
    Status status;
    const char* message;
    const char* file;
  } cases[] = {
      {"a file's", Status::InFile("P/a/kobrant.shp", "Permission denied"),
       "P/a/kobrant.shp: Permission denied", "P/a/kobrant.shp"},
      {"words alone", Status::Failure("no layer is open"), "no layer is open", ""},
      {"words naming a file", Status::Failure("refused: P/a: not a folder", "P/a"),
       "refused: P/a: not a folder", "P/a"},
      {"prefixed", Status::InFile("P/x.dbf", "No space left on device").Prefixed("cannot make the backup: "),
       "cannot make the backup: P/x.dbf: No space left on device", "P/x.dbf"},
      {"reworded",
       Status::InFile("P/x.dbf", "busy").Reworded("the layer could not be written: P/x.dbf: busy"),
       "the layer could not be written: P/x.dbf: busy", "P/x.dbf"},
      // A failure is one even when its words could not be made (out of memory).
      {"without words", Status::Failure(""), "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.what;
    EXPECT_EQ(c.status.Message(), c.message) << c.what;
    EXPECT_EQ(c.status.file(), c.file) << c.what;
  }
}

// The record and byte set here must survive Prefixed; the words already name them, so Prefixed
// adds only its prefix in front of the whole message, file included.
TEST(Status, RecordAndByteStayThroughRewording) {
  Status status = Status::InFile("P/kobrant.shp", "record 2 at byte 128: cut short");
  status.AtRecord(2).AtByte(128);
  const Status worded = status.Prefixed("cannot append to the layer: ");
  EXPECT_EQ(worded.record(), 2);
  EXPECT_EQ(worded.byte(), 128u);
  EXPECT_EQ(worded.file(), "P/kobrant.shp");
  EXPECT_EQ(worded.Message(), "cannot append to the layer: P/kobrant.shp: record 2 at byte 128: cut short");
}

using Call = std::function<bool()>;

// One call that fails, then one that succeeds.
struct FailThenSucceed {
  const char* what;
  // Must return false and leave a reason that names a file; succeed must then return true and
  // leave LastError ok.
  Call fail;
  Call succeed;
};

// The cases any file system must pass, in `folder` holding `file` (three bytes).
std::vector<FailThenSucceed> FileSystemCases(platform::FileSystem& files, const std::string& folder,
                                             const std::string& file) {
  // Nothing is ever made at `missing`, so every failing call meets a file that does not exist;
  // `copy` is where the succeeding copy lands.
  const std::string missing = folder + "/missing";
  const std::string copy = folder + "/c.shp";
  // The lambdas capture the file system by reference but the paths by value, so they outlive this
  // function's locals while `files` must outlive the calls.
  return {
      {"read, then kind", [&files, missing] { return files.ReadFile(missing).has_value(); },
       [&files, file] { return files.Kind(file) == platform::EntryKind::kFile; }},
      {"remove, then read", [&files, missing] { return files.RemoveFile(missing); },
       [&files, file] { return files.ReadFile(file).has_value(); }},
      {"create over a file, then write",
       [&files, file] { return files.CreateFile(file, {}, platform::Sync::kNone); },
       [&files, folder] {
         // A new file beside the first, so this write meets nothing the failed create over a.shp
         // could have left.
         return files.WriteFile(folder + "/b.shp", std::vector<std::uint8_t>{4}, platform::Sync::kNone);
       }},
      {"copy, then copy", [&files, missing, copy] { return files.CopyFile(missing, copy); },
       [&files, file, copy] { return files.CopyFile(file, copy); }},
      {"sync all, then sync all",
       [&files, missing] {
         // One path that does not exist is enough to fail the whole sync; the success passes the
         // existing file and its folder.
         const std::string paths[] = {missing};
         return files.SyncAll(paths, {});
       },
       [&files, file, folder] {
         const std::string paths[] = {file};
         const std::string folders[] = {folder};
         return files.SyncAll(paths, folders);
       }},
      {"folder, then folder sync", [&files, folder] { return files.CreateFolder(folder + "/no/such"); },
       [&files, folder] { return files.SyncFolder(folder); }},
      // Last: the file moves.
      {"rename, then rename",
       [&files, missing, folder] { return files.RenameFile(missing, folder + "/r.shp"); },
       [&files, file, folder] { return files.RenameFile(file, folder + "/r.shp"); }},
  };
}

// Runs each case on files: the reason must go with the success, else a caller reading it
// later would report a failure that did not happen.
void ExpectSuccessClearsReason(const std::vector<FailThenSucceed>& cases, const platform::FileSystem& files) {
  // The cases share one file system and run in order, so each success leaves the files as the next
  // case expects.
  for (const auto& c : cases) {
    // An unexpected success stops the test, since the reason checks after it would test nothing.
    ASSERT_FALSE(c.fail()) << c.what;
    EXPECT_FALSE(files.LastError().ok()) << c.what;
    EXPECT_NE(files.LastError().file(), "") << c.what << ": " << files.LastError();
    ASSERT_TRUE(c.succeed()) << c.what << ": " << files.LastError();
    EXPECT_TRUE(files.LastError().ok()) << c.what << ": " << files.LastError();
  }
}

// The real file system, on a scratch folder holding a three-byte a.shp.
TEST(OsFileSystem, ASuccessLeavesNoEarlierReason) {
  test::support::ScratchDir dir;
  platform::OsFileSystem files;
  const std::string file = dir / "a.shp";
  test::support::WriteBytes(file, {1, 2, 3});
  ExpectSuccessClearsReason(FileSystemCases(files, dir.path(), file), files);
}

// The doubles the durability tests run on keep the same rule, for their own failures and
// for the ones they pass on.
TEST(FaultyFileSystem, ASuccessLeavesNoEarlierReason) {
  test::support::ScratchDir dir;
  test::support::FaultyFileSystem files;
  const std::string file = dir / "a.shp";
  test::support::WriteBytes(file, {1, 2, 3});
  std::vector<FailThenSucceed> cases = FileSystemCases(files, dir.path(), file);
  cases.push_back({"injected, then sync",
                   [&] {
                     // The fault is armed for the call after those already made, so it meets
                     // exactly this SyncFolder and the next one runs unharmed.
                     files.FailNth(test::support::FsOp::kSyncFolder,
                                   files.Calls(test::support::FsOp::kSyncFolder) + 1);
                     return files.SyncFolder(dir.path());
                   },
                   [&] { return files.SyncFolder(dir.path()); }});
  ExpectSuccessClearsReason(cases, files);
}

TEST(PowerCutFileSystem, ASuccessLeavesNoEarlierReason) {
  // No scratch folder: /p and its file exist only inside the double, seeded here.
  test::support::PowerCutFileSystem files;
  files.Seed("/p/a.shp", {1, 2, 3});
  std::vector<FailThenSucceed> cases = FileSystemCases(files, "/p", "/p/a.shp");
  cases.push_back({"power cut, then power on",
                   [&] {
                     // The cut is set at the number of mutating operations already done, so the
                     // sync that follows meets it; PowerOn with kNothing then lets the second sync
                     // succeed.
                     files.CutPowerAfter(files.MutatingOperations());
                     return files.SyncFolder("/p");
                   },
                   [&] {
                     files.PowerOn(test::support::CutLoss::kNothing);
                     return files.SyncFolder("/p");
                   }});
  ExpectSuccessClearsReason(cases, files);
}

// A file being written: a failed write or sync, then one that succeeds.
TEST(NewFile, ASuccessLeavesNoEarlierReason) {
  test::support::ScratchDir dir;
  test::support::FaultyFileSystem faulty;
  test::support::PowerCutFileSystem power;
  const std::vector<std::uint8_t> four = {1, 2, 3, 4};
  const struct {
    const char* what;
    // Each file comes from one of the two doubles, so its failure is that double's own.
    std::unique_ptr<platform::NewFile> file;
    Call fail;
  } cases[] = {
      {"disk full", faulty.OpenNewFile(dir / "full.shp"),
       [&] {
         // A budget of two bytes is less than the four that Put writes, so Put fails; false picks
         // Put.
         faulty.SetWriteBudget(2);
         return false;
       }},
      {"sync refused", faulty.OpenNewFile(dir / "sync.shp"),
       [&] {
         // The next SyncFile call is armed to fail; true picks Sync as the call that meets it.
         faulty.FailNth(test::support::FsOp::kSyncFile, faulty.Calls(test::support::FsOp::kSyncFile) + 1);
         return true;
       }},
      {"power cut", power.OpenNewFile("/cut.shp"),
       [&] {
         power.CutPowerAfter(power.MutatingOperations());
         return false;
       }},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.file, nullptr) << c.what;
    // fail() arms the fault and says whether it is the sync (else the write) that meets it.
    const bool sync = c.fail();
    ASSERT_FALSE(sync ? c.file->Sync() : c.file->Put(four)) << c.what;
    EXPECT_NE(c.file->LastError().Message(), "") << c.what;
    // Both doubles are reset in every case, whichever one armed the fault: power back on and a
    // budget of 1 MiB, far past four bytes.
    power.PowerOn(test::support::CutLoss::kNothing);
    faulty.SetWriteBudget(std::size_t{1} << 20);
    // The success must clear the reason the failure left, before Sync and Close are checked.
    ASSERT_TRUE(c.file->Put(four)) << c.what << ": " << c.file->LastError();
    EXPECT_TRUE(c.file->LastError().ok()) << c.what << ": " << c.file->LastError();
    ASSERT_TRUE(c.file->Sync()) << c.what << ": " << c.file->LastError();
    ASSERT_TRUE(c.file->Close()) << c.what << ": " << c.file->LastError();
  }
}

}  // namespace
