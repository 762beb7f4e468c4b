#pragma once
// The file and folder operations the engine needs, behind one replaceable interface so
// that tests can run on scratch folders and make any single operation fail.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/FileBuffer.h"

namespace platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when an ordinary file exists at path (a folder does not count).
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool FolderExists(const std::string& path) = 0;
  // Creates one folder; its parent must exist.
  virtual bool CreateFolder(const std::string& path) = 0;
  // The read-only attribute: on this platform, the owner-write permission bit is clear.
  virtual bool IsReadOnly(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // Gives a file another name in the same file system, replacing any file of that name in
  // one step.  Needs no space, so it succeeds on a full disk.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  // Copies a file over another.  The target is replaced in one step (written under a
  // temporary name in the same folder, then renamed), never left half-written.
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;
  // The whole file in one call; nothing when it cannot be opened or read.
  virtual std::optional<FileBuffer> ReadFile(const std::string& path) = 0;
  // Creates (or truncates) the file and writes all bytes in one pass.
  virtual bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
};

// The operating system's file system.
class OsFileSystem final : public FileSystem {
 public:
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  std::optional<FileBuffer> ReadFile(const std::string& path) override;
  bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
};

// The file system every subsystem uses.  The operating system's unless a test installed
// another with ScopedFileSystem.
FileSystem& Files();

// Installs a file system for the lifetime of this object (tests and fault injection).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& replacement);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace platform
