// The syncs a whole run makes, counted through the fault-injecting file system: each file
// whose bytes must be durable is synced once (the new layer files by the commit, the
// companions as they are written), and the folders only where the commit or the recovery
// needs their names durable (edit/LayerCommit.h).  A count that grows means some bytes or
// names are made durable twice; one that shrinks means a step of the commit lost its sync,
// which the power-cut tests then show.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/QuietStderr.h"
#include "support/ScratchDir.h"

namespace {

using test::support::FaultyFileSystem;
using test::support::FsOp;

const std::vector<std::string> kLine = {"a",     "4B241",      "-66636.019", "-37586.362",
                                        "4B242", "-66645.173", "-37534.481"};

struct SyncCase {
  const char* name;
  bool earlier_layer;             // a run stored a line before (its layer and companions are there)
  std::vector<std::string> args;  // the run counted; "@legs" is the input file of three lines
  int file_syncs;
  int folder_syncs;
};

class SyncCount : public ::testing::TestWithParam<SyncCase> {
 protected:
  int Run(std::vector<std::string> args) const {
    for (std::string& arg : args) {
      if (arg == "@legs") arg = dir_.path() + "/legs.txt";
    }
    const test::support::MessageLog messages;
    const test::support::QuietStderr quiet;
    return basMain::Run(args, dir_.path());
  }

  test::support::ScratchDir dir_;
};

std::vector<std::string> With(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// Every run: the three new layer files once each, and the folder three times (the backups,
// the renames, the removal of the backups).  The first run also makes the lock folder, the
// user's folder and its temp folder, each name synced in its parent (the data folder's
// sync repeated until a layer is stored there), and writes the two companions.
INSTANTIATE_TEST_SUITE_P(RunKinds, SyncCount,
                         ::testing::Values(SyncCase{"FirstPlainRun", false, kLine, 5, 7},
                                           SyncCase{"PlainRunOverALayer", true, kLine, 3, 3},
                                           SyncCase{"AppendToALayer", true, With({"--append"}, kLine), 3, 3},
                                           SyncCase{"FirstAppend", false, With({"--append"}, kLine), 5, 7},
                                           SyncCase{"BatchOverALayer", true, {"--input", "@legs"}, 3, 3}),
                         [](const ::testing::TestParamInfo<SyncCase>& kind) {
                           return std::string(kind.param.name);
                         });

TEST_P(SyncCount, EachFileOnceAndTheFolderWhereTheCommitNeedsIt) {
  const SyncCase& param = GetParam();
  ASSERT_TRUE(test::support::CopyTree(SL_BIN_DIR "/NewData", dir_.path() + "/NewData"));
  std::ofstream(dir_.path() + "/legs.txt", std::ios::binary)
      << "a B1 -66636.019 -37586.362 B2 -66645.173 -37534.481\n"
         "a B2 -66645.173 -37534.481 B3 -66650.2 -37480.1\n"
         "a B3 -66650.2 -37480.1 B4 -66640 -37420\n";
  if (param.earlier_layer) {
    ASSERT_EQ(Run(kLine), basMain::kExitLineStored);
  }

  FaultyFileSystem files;
  {
    const platform::ScopedFileSystem installed(files);
    ASSERT_EQ(Run(param.args), basMain::kExitLineStored);
  }
  std::vector<platform::FileIdentity> synced = files.SyncedFiles();
  EXPECT_EQ(static_cast<int>(synced.size()), param.file_syncs);
  EXPECT_EQ(files.Calls(FsOp::kSyncFolder), param.folder_syncs);
  std::ranges::sort(synced, [](const auto& a, const auto& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  });
  EXPECT_EQ(std::ranges::adjacent_find(synced), synced.end()) << "a file's bytes were synced twice";
}

}  // namespace
