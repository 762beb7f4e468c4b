#pragma once
// A file system over the real one that can make chosen operations fail: the n-th call of
// an operation, every call of it, or every write after a budget of bytes (a full disk).
// Install it with platform::ScopedFileSystem.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace test::support {

enum class FsOp : std::size_t {
  kKind,
  kIsReadOnly,
  kIdentity,
  kListFolder,
  kReadFile,
  kCreateFolder,
  kWriteFile,  // OpenNewFile: every file written (creating, replacing and copying open one)
  kSyncFile,   // SyncFile and the sync of a new file's data
  kRemoveFile,
  kRenameFile,
  kLinkFile,
  kSyncFolder,
  kLockFile,
  kCount
};

inline constexpr std::size_t kFsOpCount = static_cast<std::size_t>(FsOp::kCount);

class FaultyFileSystem final : public platform::FileSystem {
 public:
  // Fails the n-th call (from 1) of op; 0 fails none.
  void FailNth(FsOp op, int n) { fail_nth_[Index(op)] = n; }
  // Fails every call of op.
  void FailAlways(FsOp op) { fail_always_[Index(op)] = true; }
  // Data written may total at most budget bytes; the write that crosses it fails and
  // leaves nothing (a new file that cannot be filled is removed, as the real one is).
  // Every write of a new file's bytes counts, one call of Put each.
  void SetWriteBudget(std::size_t budget_bytes) { write_budget_ = budget_bytes; }

  int Calls(FsOp op) const { return calls_[Index(op)]; }
  // Total number of calls that could fail, for sweeping "fail the n-th mutating call".
  int MutatingCalls() const { return mutating_calls_; }
  // Fails the n-th (from 1) call among the operations that change the disk (creations,
  // writes, syncs, removals, renames, links).
  void FailNthMutating(int n) { fail_nth_mutating_ = n; }
  // The path of every file opened new, and every rename as from, to; in call order, failed
  // calls included.
  const std::vector<std::string>& CreatedPaths() const { return created_paths_; }
  const std::vector<std::pair<std::string, std::string>>& Renames() const { return renames_; }
  // The file behind every successful sync of data (SyncFile, or the sync of a file
  // being created), in call order: a file twice in it had its bytes synced twice.
  const std::vector<platform::FileIdentity>& SyncedFiles() const { return synced_files_; }
  // Bytes of data written so far, and the running total after each write.
  const std::vector<std::size_t>& TotalsAfterEachWrite() const { return totals_; }

  platform::EntryKind Kind(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  std::optional<platform::FileIdentity> Identity(const std::string& path) override;
  std::optional<std::vector<std::string>> ListFolder(const std::string& path) override;
  std::optional<platform::FileBuffer> ReadFile(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  std::unique_ptr<platform::NewFile> OpenNewFile(const std::string& path) override;
  bool SyncFile(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& existing, const std::string& new_name) override;
  bool SyncFolder(const std::string& path) override;
  std::unique_ptr<platform::FileLock> LockFile(const std::string& path) override;
  bool Confine(const std::string& root_folder) override { return os_.Confine(root_folder); }
  void ReleaseFolders() override { os_.ReleaseFolders(); }

 private:
  class Written;  // a new file of the real system, its writes and sync watched

  static constexpr std::size_t Index(FsOp op) { return static_cast<std::size_t>(op); }
  // Counts the call and says whether it must fail.
  bool ShouldFail(FsOp op);
  // Passes on the wrapped system's result, with its reason on failure.
  bool Pass(bool ok) { return ok || FailWith(os_.LastError()); }
  bool Injected(const std::string& path) { return Fail(path, "injected failure"); }
  void NoteSynced(const std::string& path);

  platform::OsFileSystem os_;
  std::array<int, kFsOpCount> calls_{};
  std::array<int, kFsOpCount> fail_nth_{};
  std::array<bool, kFsOpCount> fail_always_{};
  int mutating_calls_ = 0;
  int fail_nth_mutating_ = 0;
  std::optional<std::size_t> write_budget_;
  std::size_t written_ = 0;
  std::vector<std::size_t> totals_;
  std::vector<std::string> created_paths_;
  std::vector<std::pair<std::string, std::string>> renames_;
  std::vector<platform::FileIdentity> synced_files_;
};

}  // namespace test::support
