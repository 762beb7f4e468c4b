// The error type every layer reports through, and the file system's reason: set by a
// failure, gone after the next success.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using platform::Status;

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

TEST(Status, RecordAndByteStayThroughRewording) {
  Status status = Status::InFile("P/kobrant.shp", "record 2 at byte 128: cut short");
  status.AtRecord(2).AtByte(128);
  const Status worded = status.Prefixed("cannot append to the layer: ");
  EXPECT_EQ(worded.record(), 2);
  EXPECT_EQ(worded.byte(), 128u);
  EXPECT_EQ(worded.file(), "P/kobrant.shp");
  EXPECT_EQ(worded.Message(), "cannot append to the layer: P/kobrant.shp: record 2 at byte 128: cut short");
}

// Each case fails one call, then makes a call that succeeds: the reason must go with the
// success, else a caller reading it later would report a failure that did not happen.
TEST(OsFileSystem, ASuccessLeavesNoEarlierReason) {
  test::support::ScratchDir dir;
  platform::OsFileSystem files;
  const std::string file = dir / "a.shp";
  test::support::WriteBytes(file, {1, 2, 3});
  using Call = std::function<bool()>;
  const struct {
    const char* what;
    Call fail;
    Call succeed;
  } cases[] = {
      {"read, then kind", [&] { return files.ReadFile(dir / "missing").has_value(); },
       [&] { return files.Kind(file) == platform::EntryKind::kFile; }},
      {"remove, then read", [&] { return files.RemoveFile(dir / "missing"); },
       [&] { return files.ReadFile(file).has_value(); }},
      {"create over a file, then write", [&] { return files.CreateFile(file, {}, platform::Sync::kNone); },
       [&] { return files.WriteFile(dir / "b.shp", std::vector<std::uint8_t>{4}, platform::Sync::kNone); }},
      {"copy, then copy", [&] { return files.CopyFile(dir / "missing", dir / "c.shp"); },
       [&] { return files.CopyFile(file, dir / "c.shp"); }},
      {"sync all, then sync all",
       [&] {
         const std::string paths[] = {dir / "missing"};
         return files.SyncAll(paths, {});
       },
       [&] {
         const std::string paths[] = {file};
         const std::string folders[] = {dir.path()};
         return files.SyncAll(paths, folders);
       }},
      {"folder, then folder sync", [&] { return files.CreateFolder(dir / "no/such"); },
       [&] { return files.SyncFolder(dir.path()); }},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.fail()) << c.what;
    EXPECT_FALSE(files.LastError().ok()) << c.what;
    EXPECT_NE(files.LastError().file(), "") << c.what << ": " << files.LastError();
    ASSERT_TRUE(c.succeed()) << c.what << ": " << files.LastError();
    EXPECT_TRUE(files.LastError().ok()) << c.what << ": " << files.LastError();
  }
}

}  // namespace
