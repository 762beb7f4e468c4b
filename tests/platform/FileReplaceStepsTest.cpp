// Creating, replacing and copying a file are built once on the file system's primitives:
// every implementation, test doubles included, sees each open, write, sync and rename that
// the real path makes, so a fault or a power cut can strike any of them.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/PowerCutFileSystem.h"
#include "support/ScratchDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::support::CutLoss;
using test::support::FsOp;
using test::support::PowerCutFileSystem;

const Bytes kOld = {1, 1, 1, 1};
const Bytes kNew = {9, 8, 7};

// The operation log with the temporary names (which hold a process id and a counter) as
// "TMP", so it can be compared.
std::vector<std::string> Steps(const std::vector<std::string>& log) {
  std::vector<std::string> steps;
  for (std::string line : log) {
    const std::size_t at = line.find(platform::kTemporaryPrefix);
    if (at != std::string::npos) {
      std::size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      line.replace(at, end - at, "TMP");
    }
    steps.push_back(line);
  }
  return steps;
}

PowerCutFileSystem Prepared() {
  PowerCutFileSystem files;
  files.Seed("/p/from", kNew);
  files.Seed("/p/to", kOld);
  return files;
}

TEST(FileReplaceSteps, TheDoublesSeeEachStepOfACopyAndAStreamedReplacement) {
  {
    PowerCutFileSystem files = Prepared();
    ASSERT_TRUE(files.CopyFile("/p/from", "/p/to")) << files.LastError();
    EXPECT_EQ(Steps(files.OperationLog()),
              (std::vector<std::string>{"openat O_CREAT /p/TMP", "write /p/TMP", "fsync /p/TMP",
                                        "renameat /p/TMP -> /p/to"}));
    EXPECT_EQ(files.Bytes("/p/to"), kNew);
  }
  {
    PowerCutFileSystem files = Prepared();
    const auto two_pieces = [](platform::ByteSink& sink) {
      return sink.Put(std::span(kNew).first(1)) && sink.Put(std::span(kNew).subspan(1));
    };
    ASSERT_TRUE(files.WriteFileFrom("/p/to", two_pieces, platform::Sync::kNone)) << files.LastError();
    EXPECT_EQ(Steps(files.OperationLog()),
              (std::vector<std::string>{"openat O_CREAT /p/TMP", "write /p/TMP", "write /p/TMP",
                                        "renameat /p/TMP -> /p/to"}));
  }
}

// A cut at any step of a copy, losing what a power cut or a kill loses, leaves the target
// whole: the old bytes or the new ones.
TEST(FileReplaceSteps, ACopyCutAtAnyStepLeavesTheOldFileOrTheNewOne) {
  const int steps = [] {
    PowerCutFileSystem files = Prepared();
    files.CopyFile("/p/from", "/p/to");
    return files.MutatingOperations();
  }();
  for (const CutLoss loss : {CutLoss::kUnsynced, CutLoss::kUnsyncedData, CutLoss::kNothing}) {
    for (int cut = 0; cut <= steps; ++cut) {
      PowerCutFileSystem files = Prepared();
      files.CutPowerAfter(cut);
      const bool copied = files.CopyFile("/p/from", "/p/to");
      EXPECT_EQ(copied, cut == steps) << "cut after " << cut;
      files.PowerOn(loss);
      const std::optional<Bytes> to = files.Bytes("/p/to");
      ASSERT_TRUE(to.has_value()) << "cut after " << cut;
      EXPECT_TRUE(*to == kOld || *to == kNew) << "cut after " << cut << ", loss " << static_cast<int>(loss);
    }
  }
}

// A copy that fails at any step says why, leaves the target as it was and no temporary file.
TEST(FileReplaceSteps, AFailedCopyStepLeavesTheTargetAndNoTemporary) {
  struct Case {
    const char* what;
    std::optional<FsOp> op;  // failed at its first call; none: the disk is full instead
    const char* reason;
  };
  const Case cases[] = {
      {"the new file cannot be opened", FsOp::kWriteFile, "injected failure"},
      {"the disk is full", std::nullopt, "No space left on device"},
      {"its data cannot be synced", FsOp::kSyncFile, "injected failure"},
      {"it cannot take the name", FsOp::kRenameFile, "injected failure"},
      {"the source cannot be read", FsOp::kReadFile, "injected failure"},
  };
  for (const Case& c : cases) {
    test::support::ScratchDir dir;
    test::support::WriteBytes(dir / "from", kNew);
    test::support::WriteBytes(dir / "to", kOld);
    test::support::FaultyFileSystem files;
    if (c.op) {
      files.FailNth(*c.op, 1);
    } else {
      files.SetWriteBudget(1);
    }
    EXPECT_FALSE(files.CopyFile(dir / "from", dir / "to")) << c.what;
    EXPECT_NE(files.LastError().Message().find(c.reason), std::string::npos)
        << c.what << ": " << files.LastError().Message();
    EXPECT_EQ(test::support::ReadBytes(dir / "to"), kOld) << c.what;
    EXPECT_EQ(test::support::FolderListing(dir.path()), "from\nto\n") << c.what;
  }
}

// A scratch write (an edit session's working copy) fills a free name directly, and only a
// free one: a taken name is replaced by rename as ever, and a producer that gives up leaves
// no file behind.
TEST(FileReplaceSteps, AScratchWriteFillsOnlyAFreeNameInPlace) {
  const auto whole = [](platform::ByteSink& sink) { return sink.Put(kNew); };
  const auto gives_up = [](platform::ByteSink& sink) { return sink.Put(std::span(kNew).first(1)) && false; };
  struct Case {
    const char* what;
    bool taken;  // "/p/to" holds kOld before the write
    bool gives_up;
    std::vector<std::string> steps;
    std::optional<Bytes> after;
  };
  const Case cases[] = {
      {"a free name", false, false, {"openat O_CREAT /p/to", "write /p/to"}, kNew},
      {"a taken name",
       true,
       false,
       {"openat O_CREAT /p/TMP", "write /p/TMP", "renameat /p/TMP -> /p/to"},
       kNew},
      {"a free name, the producer giving up",
       false,
       true,
       {"openat O_CREAT /p/to", "write /p/to", "unlinkat /p/to"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    PowerCutFileSystem files;
    if (c.taken) files.Seed("/p/to", kOld);
    files.Seed("/p/other", kOld);  // the folder exists either way
    const bool written = files.WriteFileFrom("/p/to", c.gives_up ? platform::ByteProducer(gives_up) : whole,
                                             platform::Sync::kNone, platform::Placing::kScratch);
    EXPECT_EQ(written, !c.gives_up) << c.what;
    EXPECT_EQ(Steps(files.OperationLog()), c.steps) << c.what;
    EXPECT_EQ(files.Bytes("/p/to"), c.after) << c.what;
  }
}

}  // namespace
