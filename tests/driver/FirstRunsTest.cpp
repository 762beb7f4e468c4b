// First runs of different users on a fresh data folder at the same moment: nothing but the
// lock folder is shared, and its creation must not fail the run that comes second.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

namespace {

// The real file system, where another run creates the lock folder just before this run does.
class RacingFileSystem final : public platform::FileSystem {
 public:
  platform::EntryKind Kind(const std::string& path) override { return os_.Kind(path); }
  bool IsReadOnly(const std::string& path) override { return os_.IsReadOnly(path); }
  std::optional<platform::FileIdentity> Identity(const std::string& path) override {
    return os_.Identity(path);
  }
  std::optional<std::vector<std::string>> ListFolder(const std::string& path) override {
    return os_.ListFolder(path);
  }
  std::optional<platform::FileBuffer> ReadFile(const std::string& path) override {
    return Pass(os_.ReadFile(path));
  }
  bool CreateFolder(const std::string& path) override {
    if (path.ends_with("/.locks")) {  // the other run
      std::error_code ignored;
      std::filesystem::create_directory(test::support::NativePath(path), ignored);
    }
    return Pass(os_.CreateFolder(path));
  }
  std::unique_ptr<platform::NewFile> OpenNewFile(const std::string& path) override {
    return Pass(os_.OpenNewFile(path));
  }
  bool SyncFile(const std::string& path) override { return Pass(os_.SyncFile(path)); }
  bool RemoveFile(const std::string& path) override { return Pass(os_.RemoveFile(path)); }
  bool RenameFile(const std::string& from, const std::string& to) override {
    return Pass(os_.RenameFile(from, to));
  }
  bool LinkFile(const std::string& existing, const std::string& new_name) override {
    return Pass(os_.LinkFile(existing, new_name));
  }
  bool SyncFolder(const std::string& path) override { return Pass(os_.SyncFolder(path)); }
  std::unique_ptr<platform::FileLock> LockFile(const std::string& path) override {
    return Pass(os_.LockFile(path));
  }
  bool Confine(const std::string& root_folder) override { return os_.Confine(root_folder); }

 private:
  // Passes on the real system's result, with its reason on failure.
  bool Pass(bool ok) { return ok || FailWith(os_.LastError()); }
  template <typename T>
  T Pass(T result) {
    if (!result) FailWith(os_.LastError());
    return result;
  }

  platform::OsFileSystem os_;
};

TEST(FirstRuns, LockFolderMadeByAnotherRunMeanwhile) {
  test::support::ScratchDir dir;
  ASSERT_TRUE(test::support::CopyTree(SL_BIN_DIR "/NewData", dir / "NewData"));
  RacingFileSystem files;
  platform::ScopedFileSystem installed(files);
  const std::vector<std::string> args = {"a", "P",          "-66636.019", "-37586.362",
                                         "Q", "-66645.173", "-37534.481"};
  EXPECT_EQ(basMain::Run(args, dir.path()), basMain::kExitLineStored);
  EXPECT_EQ(test::support::CheckLayer(dir / "a/kobrant").records, 1);
}

}  // namespace
