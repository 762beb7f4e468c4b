/*
 * Checks OsFileSystem and RunLock against real files in a fresh ScratchDir per test. The cases
 * cover existence and read-only checks, copies and writes that replace a target without leaving
 * temporaries, whole reads and FileBuffer page release, batched syncs, folder listings, temporary
 * names after fork, FIFO refusal and a run lock. Several tests run twice: once by plain paths and
 * once after Confine to the scratch folder, so both ways of reaching a path give the same results.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/RunLock.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ReadBytes;
using test::support::ScratchDir;
using test::support::WriteBytes;

TEST(OsFileSystem, FileExistsOnlyForOrdinaryFiles) {
  ScratchDir dir;
  platform::OsFileSystem files;
  WriteBytes(dir / "a.shp", {1, 2, 3});
  EXPECT_TRUE(files.FileExists(dir / "a.shp"));
  EXPECT_FALSE(files.FileExists(dir.path()));
  EXPECT_FALSE(files.FileExists(dir / "missing"));
  // An empty path gives false, not an error.
  EXPECT_FALSE(files.FileExists(""));
  EXPECT_TRUE(files.FolderExists(dir.path()));
  EXPECT_FALSE(files.FolderExists(dir / "a.shp"));
}

TEST(OsFileSystem, ReadOnlyIsTheOwnerWriteBit) {
  ScratchDir dir;
  platform::OsFileSystem files;
  WriteBytes(dir / "t.dbf", {0});
  EXPECT_FALSE(files.IsReadOnly(dir / "t.dbf"));
  // Read-only means only that the owner write bit is clear; 0444 clears it.
  chmod((dir / "t.dbf").c_str(), 0444);
  EXPECT_TRUE(files.IsReadOnly(dir / "t.dbf"));
}

TEST(OsFileSystem, CopyReplacesTargetAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  platform::OsFileSystem files;
  WriteBytes(dir / "from", {9, 8, 7});
  WriteBytes(dir / "to", {1, 1, 1, 1, 1, 1});
  ASSERT_TRUE(files.CopyFile(dir / "from", dir / "to"));
  EXPECT_EQ(ReadBytes(dir / "to"), (std::vector<std::uint8_t>{9, 8, 7}));
  // A listing of exactly these two names shows the temporary used for the replacement was renamed
  // onto the target, not left beside it.
  EXPECT_EQ(test::support::FolderListing(dir.path()), "from\nto\n");
}

// The syncs made at once report every failure, the first one's reason naming its path,
// whether the folders are reached through the confining folder or by path.
TEST(OsFileSystem, SyncAllReportsTheFirstFailureByName) {
  struct Case {
    const char* what;
    std::vector<std::string> files;    // below the scratch folder
    std::vector<std::string> folders;  // below it ("" is the folder itself)
    bool synced;
    // Looked for as a substring of LastError's message; it is empty in the cases that sync.
    const char* reason_names;  // a part of the reason when not synced
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, true, ""},
      {"files and their folder", {"a.shp", "a.shx", "sub/a.dbf"}, {"", "sub"}, true, ""},
      {"a missing file among others", {"a.shp", "gone.shx", "a.shx"}, {""}, false, "gone.shx"},
      {"a missing folder", {"a.shp"}, {"nowhere"}, false, "nowhere"},
  };
  // Each case runs by path first, then confined, so folders reached through the confining folder
  // must report failures the same way.
  for (const bool confined : {false, true}) {
    for (const Case& c : cases) {
      ScratchDir dir;
      // The subfolder must exist before sub/a.dbf can be written into it.
      ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
      WriteBytes(dir / "a.shp", {1});
      WriteBytes(dir / "a.shx", {2});
      WriteBytes(dir / "sub/a.dbf", {3});
      platform::OsFileSystem files;
      if (confined) {
        ASSERT_TRUE(files.Confine(dir.path()));
      }
      std::vector<std::string> file_paths, folder_paths;
      for (const std::string& f : c.files) file_paths.push_back(dir / f);
      // An empty entry stands for the scratch folder itself.
      for (const std::string& f : c.folders) folder_paths.push_back(f.empty() ? dir.path() : dir / f);
      const std::string label = std::string(c.what) + (confined ? ", confined" : "");
      EXPECT_EQ(files.SyncAll(file_paths, folder_paths), c.synced) << label;
      if (!c.synced) {
        EXPECT_NE(files.LastError().Message().find(c.reason_names), std::string::npos)
            << label << ": " << files.LastError();
      }
    }
  }
}

TEST(OsFileSystem, FailedCopyLeavesTargetUntouched) {
  ScratchDir dir;
  platform::OsFileSystem files;
  WriteBytes(dir / "to", {5});
  // Both a missing source and a missing target folder must fail before the target is touched.
  EXPECT_FALSE(files.CopyFile(dir / "missing", dir / "to"));
  EXPECT_FALSE(files.CopyFile(dir / "to", dir / "no-such-folder/to"));
  EXPECT_EQ(ReadBytes(dir / "to"), (std::vector<std::uint8_t>{5}));
  EXPECT_EQ(test::support::FolderListing(dir.path()), "to\n");  // no temporary left behind
}

TEST(OsFileSystem, ReadsSmallAndLargeFilesWhole) {
  ScratchDir dir;
  platform::OsFileSystem files;
  // Sizes are 0, 100 and 3 MiB; iota wraps the byte at 256, so the content repeats 0..255 and a
  // chunk read at the wrong offset shows as a mismatch.
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3} << 20}) {
    std::vector<std::uint8_t> content(size);
    std::iota(content.begin(), content.end(), std::uint8_t{0});
    WriteBytes(dir / "f", content);
    std::optional<platform::FileBuffer> read = files.ReadFile(dir / "f");
    ASSERT_TRUE(read.has_value()) << size;
    ASSERT_EQ(read->size(), size);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), read->Bytes().begin())) << size;
  }
  EXPECT_FALSE(files.ReadFile(dir / "missing").has_value());
  EXPECT_FALSE(files.ReadFile(dir.path()).has_value());
}

TEST(FileBuffer, ReleasedPagesAreNotNeededForTheRest) {
  ScratchDir dir;
  platform::OsFileSystem files;
  // The last byte differs from the rest, so reading it after the release shows the kept tail is
  // the file's own data.
  std::vector<std::uint8_t> content(std::size_t{16} << 20, 0xAB);
  content.back() = 0xCD;
  WriteBytes(dir / "big", content);
  std::optional<platform::FileBuffer> read = files.ReadFile(dir / "big");
  ASSERT_TRUE(read.has_value());
  // Releases everything but the last byte; that byte must still read right, and still after a
  // move.
  read->ReleaseBefore(content.size() - 1);
  EXPECT_EQ(read->Bytes().back(), 0xCD);
  platform::FileBuffer moved = std::move(*read);
  EXPECT_EQ(moved.Bytes().back(), 0xCD);
}

TEST(OsFileSystem, WriteCreatesOrTruncates) {
  ScratchDir dir;
  platform::OsFileSystem files;
  const std::vector<std::uint8_t> first{1, 2, 3, 4}, second{7};
  ASSERT_TRUE(files.WriteFile(dir / "w", first));
  ASSERT_TRUE(files.WriteFile(dir / "w", second));
  EXPECT_EQ(ReadBytes(dir / "w"), second);
  // A missing folder makes the write fail; it is not created.
  EXPECT_FALSE(files.WriteFile(dir / "missing-folder/w", first));
}

#ifndef _WIN32
// Temporary names carry the process id: a child made by fork must not take its parent's,
// or the two could pick the same name beside one file.
TEST(OsFileSystem, TemporaryNamesOfAForkedChildCarryItsOwnId) {
  // The dots around the id keep a pid of 12 from matching inside a name that holds 123.
  const auto carries = [](const std::string& name, pid_t pid) {
    return name.find("." + std::to_string(pid) + ".") != std::string::npos;
  };
  ASSERT_TRUE(carries(platform::FileSystem::TemporaryName("/x/kobrant.shp"), getpid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status, because gtest results in a forked child never reach
  // the parent; _exit skips the parent's exit handlers in the child.
  if (child == 0) _exit(carries(platform::FileSystem::TemporaryName("/x/kobrant.shp"), getpid()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // After the fork the parent's names still carry its own id.
  EXPECT_TRUE(carries(platform::FileSystem::TemporaryName("/x/kobrant.shp"), getpid()));
}
#endif

#ifndef _WIN32
// A FIFO under a file's name (a crafted template, a companion) is refused at once, not waited
// on until some program writes to it.
TEST(OsFileSystem, ReadFileRefusesAFifoWithoutWaiting) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "kobrant.prj").c_str(), 0644), 0);
  platform::OsFileSystem files;
  // The test finishing at all shows the FIFO was never opened to wait for a writer.
  EXPECT_FALSE(files.ReadFile(dir / "kobrant.prj").has_value());
  EXPECT_NE(files.LastError().Message().find("not an ordinary file"), std::string::npos) << files.LastError();
}
#endif

// A folder is listed whole however many reads its names take, confined (through the held
// descriptor, read again from its start each time) or not.
TEST(OsFileSystem, ListsEveryNameEveryTime) {
  // 2000 long names need many directory reads; 0 checks an empty folder.
  for (const int count : {0, 3, 2000}) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "sub");
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
      expected.push_back("a-rather-long-name-to-fill-the-reads-" + std::to_string(i));
      WriteBytes(dir / ("sub/" + expected.back()), {});
    }
    std::ranges::sort(expected);
    for (const bool confined : {false, true}) {
      platform::OsFileSystem files;
      if (confined) {
        ASSERT_TRUE(files.Confine(dir.path()));
      }
      // A second listing must see every name again, which when confined means the held descriptor
      // is read from its start once more.
      for (int listing = 0; listing < 2; ++listing) {
        std::optional<std::vector<std::string>> names = files.ListFolder(dir / "sub/");
        ASSERT_TRUE(names.has_value()) << files.LastError();
        std::ranges::sort(*names);
        EXPECT_EQ(*names, expected) << count << " names, confined " << confined << ", listing " << listing;
      }
      // A missing folder gives no listing rather than an empty one.
      EXPECT_FALSE(files.ListFolder(dir / "missing").has_value());
    }
  }
}

TEST(RunLock, IsHeldAndReleased) {
  ScratchDir dir;
  {
    // The lock is released when this scope ends, so the second lock on the same path below can be
    // held.
    platform::RunLock lock(dir / ".a.lock");
    EXPECT_TRUE(lock.held());
  }
  platform::RunLock again(dir / ".a.lock");
  EXPECT_TRUE(again.held());
  // A lock file in a missing folder cannot be created, so the lock is not held.
  platform::RunLock nowhere(dir / "missing/.a.lock");
  EXPECT_FALSE(nowhere.held());
}

}  // namespace
