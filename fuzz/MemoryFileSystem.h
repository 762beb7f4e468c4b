#pragma once
// A file system held in memory, for the fuzz targets: the engine reads and writes through
// platform::Files(), so installing this keeps every run off the disk and independent of
// the runs before it.  Folders are implicit (creating one succeeds, none is listed);
// nothing is ever read-only.  A failing call leaves the reason the real system would, and
// each call clears the one before, as there.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PropertyFailed.h"
#include "platform/FileSystem.h"

namespace test::fuzz {

class MemoryFileSystem final : public platform::FileSystem {
 public:
  void Put(const std::string& path, std::span<const std::uint8_t> bytes) {
    files_[path].assign(bytes.begin(), bytes.end());
  }
  // The bytes at path, or nothing when no such file.
  const std::vector<std::uint8_t>* Get(const std::string& path) const {
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
  }
  void Reset() { files_.clear(); }

  platform::EntryKind Kind(const std::string& path) override {
    ClearError();
    return files_.count(path) != 0 ? platform::EntryKind::kFile : platform::EntryKind::kMissing;
  }
  bool IsReadOnly(const std::string&) override { return false; }
  std::optional<platform::FileIdentity> Identity(const std::string&) override { return std::nullopt; }
  std::optional<std::vector<std::string>> ListFolder(const std::string&) override { return std::nullopt; }
  std::optional<platform::FileBuffer> ReadFile(const std::string& path) override {
    ClearError();
    const auto found = files_.find(path);
    if (found == files_.end()) {
      Missing(path);
      return std::nullopt;
    }
    return platform::FileBuffer(found->second);
  }
  bool CreateFolder(const std::string&) override { return true; }
  // A new name only; its bytes grow in place (map entries keep their address).
  std::unique_ptr<platform::NewFile> OpenNewFile(const std::string& path) override {
    ClearError();
    if (files_.count(path) != 0) {
      Fail(path, "File exists");
      return nullptr;
    }
    return std::make_unique<Filling>(files_[path]);
  }
  bool SyncFile(const std::string& path) override {
    ClearError();
    return files_.count(path) != 0 || Missing(path);
  }
  bool RemoveFile(const std::string& path) override {
    ClearError();
    return files_.erase(path) != 0 || Missing(path);
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    ClearError();
    const auto found = files_.find(from);
    if (found == files_.end()) return Missing(from);
    std::vector<std::uint8_t> moved = std::move(found->second);
    files_.erase(found);
    files_[to] = std::move(moved);
    return true;
  }
  // Two names that share nothing: enough for the readers, which never write in place.
  bool LinkFile(const std::string& existing, const std::string& new_name) override {
    ClearError();
    const auto found = files_.find(existing);
    if (found == files_.end()) return Missing(existing);
    if (files_.count(new_name) != 0) return Fail(new_name, "File exists");
    std::vector<std::uint8_t> copy = found->second;
    files_[new_name] = std::move(copy);
    return true;
  }
  bool SyncFolder(const std::string&) override { return true; }
  std::unique_ptr<platform::FileLock> LockFile(const std::string&) override {
    return std::make_unique<platform::FileLock>();
  }
  bool Confine(const std::string&) override { return true; }

 private:
  bool Missing(const std::string& path) { return Fail(path, "No such file or directory"); }

  class Filling final : public platform::NewFile {
   public:
    explicit Filling(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool Put(std::span<const std::uint8_t> bytes) override {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
      return true;
    }
    bool Sync() override { return true; }
    bool Close() override { return true; }

   private:
    std::vector<std::uint8_t>& bytes_;
  };

  std::map<std::string, std::vector<std::uint8_t>> files_;
};

// The fuzz target's own file system, installed once for the life of the process.
inline MemoryFileSystem& InstalledMemoryFileSystem() {
  static MemoryFileSystem memory;
  static platform::ScopedFileSystem installed(memory);
  return memory;
}

}  // namespace test::fuzz
