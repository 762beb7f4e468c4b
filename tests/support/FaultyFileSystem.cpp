#include "support/FaultyFileSystem.h"

#include <algorithm>

namespace testsupport {

int FaultyFileSystem::MutatingCalls() const { return mutating_calls_; }

bool FaultyFileSystem::ShouldFail(FsOp op) {
  const std::size_t i = Index(op);
  ++calls_[i];
  bool fail = fail_always_[i] || (fail_nth_[i] != 0 && calls_[i] == fail_nth_[i]);
  if (op == FsOp::kCreateFolder || op == FsOp::kRemoveFile || op == FsOp::kRenameFile || op == FsOp::kCopyFile ||
      op == FsOp::kWriteFile) {
    ++mutating_calls_;
    fail = fail || (fail_nth_mutating_ != 0 && mutating_calls_ == fail_nth_mutating_);
  }
  return fail;
}

bool FaultyFileSystem::WriteWithinBudget(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (!write_budget_) return os_.WriteFile(path, bytes);
  const std::size_t fits = std::min(*write_budget_, bytes.size());
  *write_budget_ -= fits;
  const bool all = fits == bytes.size();
  const bool written = os_.WriteFile(path, bytes.first(fits));
  return written && all;
}

bool FaultyFileSystem::FileExists(const std::string& path) {
  return !ShouldFail(FsOp::kFileExists) && os_.FileExists(path);
}
bool FaultyFileSystem::FolderExists(const std::string& path) {
  return !ShouldFail(FsOp::kFolderExists) && os_.FolderExists(path);
}
bool FaultyFileSystem::CreateFolder(const std::string& path) {
  return !ShouldFail(FsOp::kCreateFolder) && os_.CreateFolder(path);
}
bool FaultyFileSystem::IsReadOnly(const std::string& path) {
  return !ShouldFail(FsOp::kIsReadOnly) && os_.IsReadOnly(path);
}
bool FaultyFileSystem::RemoveFile(const std::string& path) {
  return !ShouldFail(FsOp::kRemoveFile) && os_.RemoveFile(path);
}
bool FaultyFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return !ShouldFail(FsOp::kRenameFile) && os_.RenameFile(from, to);
}
bool FaultyFileSystem::CopyFile(const std::string& from, const std::string& to) {
  if (ShouldFail(FsOp::kCopyFile)) return false;
  if (!write_budget_) return os_.CopyFile(from, to);
  // A copy that runs out of space leaves the target as it was, as the real copy does.
  std::optional<platform::FileBuffer> source = os_.ReadFile(from);
  if (!source) return false;
  if (source->size() > *write_budget_) {
    *write_budget_ = 0;
    return false;
  }
  *write_budget_ -= source->size();
  return os_.CopyFile(from, to);
}
std::optional<platform::FileBuffer> FaultyFileSystem::ReadFile(const std::string& path) {
  if (ShouldFail(FsOp::kReadFile)) return std::nullopt;
  return os_.ReadFile(path);
}
bool FaultyFileSystem::WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (ShouldFail(FsOp::kWriteFile)) return false;
  return WriteWithinBudget(path, bytes);
}

}  // namespace testsupport
