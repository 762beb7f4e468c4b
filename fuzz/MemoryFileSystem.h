#pragma once
// A file system held in memory, for the fuzz targets: the engine reads and writes through
// platform::Files(), so installing this keeps every run off the disk and independent of
// the runs before it.  Folders exist implicitly; nothing is ever read-only.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PropertyFailed.h"
#include "platform/FileSystem.h"

namespace fuzzing {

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

  bool FileExists(const std::string& path) override { return files_.count(path) != 0; }
  bool FolderExists(const std::string&) override { return true; }
  bool CreateFolder(const std::string&) override { return true; }
  bool IsReadOnly(const std::string&) override { return false; }
  bool RemoveFile(const std::string& path) override { return files_.erase(path) != 0; }
  bool RenameFile(const std::string& from, const std::string& to) override {
    const auto found = files_.find(from);
    if (found == files_.end()) return false;
    std::vector<std::uint8_t> moved = std::move(found->second);
    files_.erase(found);
    files_[to] = std::move(moved);
    return true;
  }
  bool CopyFile(const std::string& from, const std::string& to) override {
    const auto found = files_.find(from);
    if (found == files_.end()) return false;
    std::vector<std::uint8_t> copy = found->second;
    files_[to] = std::move(copy);
    return true;
  }
  std::optional<platform::FileBuffer> ReadFile(const std::string& path) override {
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return platform::FileBuffer(found->second);
  }
  bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) override {
    Put(path, bytes);
    return true;
  }

 private:
  std::map<std::string, std::vector<std::uint8_t>> files_;
};

// The fuzz target's own file system, installed once for the life of the process.
inline MemoryFileSystem& InstalledMemoryFileSystem() {
  static MemoryFileSystem memory;
  static platform::ScopedFileSystem installed(memory);
  return memory;
}

}  // namespace fuzzing
