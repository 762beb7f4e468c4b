#pragma once
// A file system over the real one that can make chosen operations fail: the n-th call of
// an operation, every call of it, or every write after a budget of bytes (a full disk).
// Install it with platform::ScopedFileSystem.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace testsupport {

enum class FsOp : std::size_t {
  kFileExists,
  kFolderExists,
  kCreateFolder,
  kIsReadOnly,
  kRemoveFile,
  kRenameFile,
  kCopyFile,
  kReadFile,
  kWriteFile,
  kCount
};

inline constexpr std::size_t kFsOpCount = static_cast<std::size_t>(FsOp::kCount);

class FaultyFileSystem final : public platform::FileSystem {
 public:
  // Fails the n-th call (from 1) of op; 0 fails none.
  void FailNth(FsOp op, int n) { fail_nth_[Index(op)] = n; }
  // Fails every call of op.
  void FailAlways(FsOp op) { fail_always_[Index(op)] = true; }
  // Data written by WriteFile and CopyFile may total at most budget bytes; the write that
  // crosses it stores only the bytes that fit and fails.
  void SetWriteBudget(std::size_t budget_bytes) { write_budget_ = budget_bytes; }

  int Calls(FsOp op) const { return calls_[Index(op)]; }
  // Total number of calls that could fail, for sweeping "fail the n-th mutating call".
  int MutatingCalls() const;
  // Fails the n-th (from 1) call among CreateFolder, RemoveFile, RenameFile, CopyFile, WriteFile.
  void FailNthMutating(int n) { fail_nth_mutating_ = n; }

  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  std::optional<platform::FileBuffer> ReadFile(const std::string& path) override;
  bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) override;

 private:
  static constexpr std::size_t Index(FsOp op) { return static_cast<std::size_t>(op); }
  // Counts the call and says whether it must fail.
  bool ShouldFail(FsOp op);
  bool WriteWithinBudget(const std::string& path, std::span<const std::uint8_t> bytes);

  platform::OsFileSystem os_;
  std::array<int, kFsOpCount> calls_{};
  std::array<int, kFsOpCount> fail_nth_{};
  std::array<bool, kFsOpCount> fail_always_{};
  int mutating_calls_ = 0;
  int fail_nth_mutating_ = 0;
  std::optional<std::size_t> write_budget_;
};

}  // namespace testsupport
