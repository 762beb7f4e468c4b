#include "support/FaultyFileSystem.h"

namespace test::support {

using platform::EntryKind;

bool FaultyFileSystem::ShouldFail(FsOp op) {
  // Every operation starts here: the reason of an earlier one goes, as the real system's does.
  ClearError();
  const std::size_t i = Index(op);
  ++calls_[i];
  bool fail = fail_always_[i] || (fail_nth_[i] != 0 && calls_[i] == fail_nth_[i]);
  switch (op) {
    case FsOp::kCreateFolder:
    case FsOp::kWriteFile:
    case FsOp::kSyncFile:
    case FsOp::kRemoveFile:
    case FsOp::kRenameFile:
    case FsOp::kLinkFile:
    case FsOp::kSyncFolder:
      ++mutating_calls_;
      fail = fail || (fail_nth_mutating_ != 0 && mutating_calls_ == fail_nth_mutating_);
      break;
    default:
      break;
  }
  return fail;
}

EntryKind FaultyFileSystem::Kind(const std::string& path) {
  return ShouldFail(FsOp::kKind) ? EntryKind::kMissing : os_.Kind(path);
}
bool FaultyFileSystem::IsReadOnly(const std::string& path) {
  return !ShouldFail(FsOp::kIsReadOnly) && os_.IsReadOnly(path);
}
std::optional<platform::FileIdentity> FaultyFileSystem::Identity(const std::string& path) {
  if (ShouldFail(FsOp::kIdentity)) return std::nullopt;
  return os_.Identity(path);
}
std::optional<std::vector<std::string>> FaultyFileSystem::ListFolder(const std::string& path) {
  if (ShouldFail(FsOp::kListFolder)) return std::nullopt;
  return os_.ListFolder(path);
}
std::optional<platform::FileBuffer> FaultyFileSystem::ReadFile(const std::string& path) {
  if (ShouldFail(FsOp::kReadFile)) {
    Injected(path);
    return std::nullopt;
  }
  std::optional<platform::FileBuffer> bytes = os_.ReadFile(path);
  if (!bytes) FailWith(os_.LastError());
  return bytes;
}
bool FaultyFileSystem::CreateFolder(const std::string& path) {
  return ShouldFail(FsOp::kCreateFolder) ? Injected(path) : Pass(os_.CreateFolder(path));
}
class FaultyFileSystem::Written final : public platform::NewFile {
 public:
  Written(FaultyFileSystem& owner, std::unique_ptr<platform::NewFile> file, std::string path)
      : owner_(owner), file_(std::move(file)), path_(std::move(path)) {}
  bool Put(std::span<const std::uint8_t> bytes) override {
    ClearError();
    if (owner_.write_budget_) {
      if (bytes.size() > *owner_.write_budget_) {
        *owner_.write_budget_ = 0;
        return Fail(path_ + ": No space left on device");
      }
      *owner_.write_budget_ -= bytes.size();
    }
    owner_.written_ += bytes.size();
    owner_.totals_.push_back(owner_.written_);
    return file_->Put(bytes) || Fail(file_->LastError());
  }
  bool Sync() override {
    ClearError();
    if (owner_.ShouldFail(FsOp::kSyncFile)) return Fail(path_ + ": injected failure");
    if (!file_->Sync()) return Fail(file_->LastError());
    owner_.NoteSynced(path_);
    return true;
  }
  bool Close() override {
    ClearError();
    return file_->Close() || Fail(file_->LastError());
  }

 private:
  FaultyFileSystem& owner_;
  std::unique_ptr<platform::NewFile> file_;
  std::string path_;
};

std::unique_ptr<platform::NewFile> FaultyFileSystem::OpenNewFile(const std::string& path) {
  created_paths_.push_back(path);
  if (ShouldFail(FsOp::kWriteFile)) {
    Injected(path);
    return nullptr;
  }
  std::unique_ptr<platform::NewFile> file = os_.OpenNewFile(path);
  if (!file) {
    FailWith(os_.LastError());
    return nullptr;
  }
  return std::make_unique<Written>(*this, std::move(file), path);
}
bool FaultyFileSystem::SyncFile(const std::string& path) {
  if (ShouldFail(FsOp::kSyncFile)) return Injected(path);
  if (!Pass(os_.SyncFile(path))) return false;
  NoteSynced(path);
  return true;
}
void FaultyFileSystem::NoteSynced(const std::string& path) {
  if (const std::optional<platform::FileIdentity> file = os_.Identity(path)) synced_files_.push_back(*file);
}
bool FaultyFileSystem::RemoveFile(const std::string& path) {
  return ShouldFail(FsOp::kRemoveFile) ? Injected(path) : Pass(os_.RemoveFile(path));
}
bool FaultyFileSystem::RenameFile(const std::string& from, const std::string& to) {
  renames_.emplace_back(from, to);
  return ShouldFail(FsOp::kRenameFile) ? Injected(to) : Pass(os_.RenameFile(from, to));
}
bool FaultyFileSystem::LinkFile(const std::string& existing, const std::string& new_name) {
  return ShouldFail(FsOp::kLinkFile) ? Injected(new_name) : Pass(os_.LinkFile(existing, new_name));
}
bool FaultyFileSystem::SyncFolder(const std::string& path) {
  return ShouldFail(FsOp::kSyncFolder) ? Injected(path) : Pass(os_.SyncFolder(path));
}
std::unique_ptr<platform::FileLock> FaultyFileSystem::LockFile(const std::string& path) {
  if (ShouldFail(FsOp::kLockFile)) {
    Injected(path);
    return nullptr;
  }
  std::unique_ptr<platform::FileLock> lock = os_.LockFile(path);
  if (!lock) FailWith(os_.LastError());
  return lock;
}

}  // namespace test::support
