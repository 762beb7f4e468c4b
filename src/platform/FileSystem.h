#pragma once
// The file and folder operations the engine needs, behind one replaceable interface so
// that tests can run on scratch folders, make any single operation fail, or cut the power
// at any point of a run and see what a disk would have kept.
//
// The interface offers the primitives a durable commit is made of (open a new file, write
// it, sync its data, rename, hard link, sync a folder's names); creating, replacing and
// copying a file are built on them here, once, so every implementation (and every test
// double) makes the same calls in the same order.  Every failure leaves the system's reason
// in LastError() (a Status naming the file); every operation on a path clears it first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileBuffer.h"
#include "platform/Status.h"
#include "platform/StreamRead.h"

namespace platform {

// What a name in a folder is.  Symbolic links are reported as links, never followed.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther };

// Names the file behind a path, so two names of one file (hard links) can be recognised.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The longest name of one entry in a folder that the file systems of this platform hold
// (NAME_MAX on Linux), bytes.  Longer names fail with "File name too long".
inline constexpr std::size_t kMaxEntryNameBytes = 255;

// Whether WriteFile makes the new file's data durable before it takes the target's name.
enum class Sync { kNone, kData };

// How WriteFileFrom puts a file under its name.
enum class Placing {
  kReplace,  // written under a temporary name and renamed over it: never seen half-written
  kScratch,  // where the name is free, created under it directly (a taken name, even by a
             // link, is replaced as above): for files nothing trusts before they are synced
             // and that recovery removes, such as an edit session's working copies
};

// Every name that a replacement writes before renaming starts with this, and no file of a
// layer does: what an interrupted run leaves can be recognised and removed.
inline constexpr std::string_view kTemporaryPrefix = ".surveyline-tmp.";

// Receives the bytes of a file being written, piece by piece, in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not be kept; the file is then not written.
  virtual bool Put(std::span<const std::uint8_t> bytes) = 0;
};

// Puts the whole of a file's bytes into the sink; false abandons the file.  Lets a writer
// stream a large file through a small buffer (or straight from a mapping) instead of
// building it whole in memory first.
using ByteProducer = std::function<bool(ByteSink&)>;

// A file being created, open for writing: the bytes go in order (Put), none durable until
// Sync.  Made by FileSystem::OpenNewFile; going away closes it quietly.
class NewFile : public ByteSink {
 public:
  // Makes the data written so far durable.
  virtual bool Sync() = 0;
  // Closes the file; false when the close reports a delayed write error.  Last call.
  virtual bool Close() = 0;
  // Why the last call failed: the file's name and the system's words.  Each call clears it
  // first (ClearError), so after a success it is ok(), as for the file system's own calls.
  const Status& LastError() const { return last_error_; }

 protected:
  // Forgets the reason of an earlier call; every implementation's Put, Sync and Close start
  // with it.
  void ClearError() noexcept {
    if (!last_error_.ok()) last_error_ = Status();
  }
  bool Fail(const std::string& path, std::string_view reason) {
    last_error_ = Status::InFile(path, reason);
    return false;
  }
  // A reason as it is: a wrapper passing on the reason of the file it wraps.
  bool Fail(Status reason) {
    last_error_ = std::move(reason);
    return false;
  }
  bool Fail(std::string reason) { return Fail(Status::Failure(std::move(reason))); }

 private:
  Status last_error_;
};

// An advisory lock held until the object goes.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- Queries.
  virtual EntryKind Kind(const std::string& path) = 0;
  // True when an ordinary file (not a link to one) exists at path.
  bool FileExists(const std::string& path) { return Kind(path) == EntryKind::kFile; }
  bool FolderExists(const std::string& path) { return Kind(path) == EntryKind::kFolder; }
  // The read-only attribute: on this platform, the owner-write permission bit is clear.
  virtual bool IsReadOnly(const std::string& path) = 0;
  virtual std::optional<FileIdentity> Identity(const std::string& path) = 0;
  // The names in a folder (without "." and ".."); nothing when it cannot be read.
  virtual std::optional<std::vector<std::string>> ListFolder(const std::string& path) = 0;
  // The whole file in one call; nothing when it cannot be opened or read.  The operating
  // system's maps a large file read-only instead of copying it.
  virtual std::optional<FileBuffer> ReadFile(const std::string& path) = 0;
  // An input the user names, read whole into memory of the process (StreamRead.h): an
  // ordinary file, a FIFO or a pipe such as /dev/fd/63 from "<(cmd)"; never more than
  // limit_bytes, and never a mapping, so the bytes stay as read.  waiting is called once when a
  // stream has given nothing for a while.  This default copies what ReadFile gives.
  virtual StreamRead ReadInput(const std::string& path, std::size_t limit_bytes,
                               const std::function<void()>& waiting);

  // --- Changes.  None of them is durable until the file (data) or its folder (names) is
  // synced.
  // Creates one folder; its parent must exist.
  virtual bool CreateFolder(const std::string& path) = 0;
  // Opens a new, empty file for writing; nothing when the name is taken (a link at the name
  // is never followed).
  virtual std::unique_ptr<NewFile> OpenNewFile(const std::string& path) = 0;
  // Puts the bytes of the ordinary file at from into file.  This default reads it and puts
  // what it read; the operating system's lets the kernel copy, or share the blocks.
  virtual bool PutCopyOf(const std::string& from, NewFile& file);
  // Makes the data of an existing file durable.
  virtual bool SyncFile(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // Gives a file another name in the same file system, replacing any file of that name in
  // one step.  Needs no space, so it succeeds on a full disk.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  // A second name for an existing file (a hard link); fails when the new name is taken or
  // the file system has no hard links.
  virtual bool LinkFile(const std::string& existing, const std::string& new_name) = 0;
  // Makes the names in a folder (creations, renames, links, removals) durable.
  virtual bool SyncFolder(const std::string& path) = 0;
  // SyncFile of each file and SyncFolder of each folder, in no given order: the
  // operating system's starts every file's writeback before the first waits, so that the
  // disk takes them together and its journal in one commit.  False, with the first failure's reason, when any
  // failed (each is tried).
  virtual bool SyncAll(std::span<const std::string> files, std::span<const std::string> folders);
  // Creates the lock file if needed and waits until an exclusive lock on it is ours.
  virtual std::unique_ptr<FileLock> LockFile(const std::string& path) = 0;

  // From now on, every path below root_folder is reached without following a symbolic link
  // below it, and the folders on the way are held open: a link placed there, or a folder
  // swapped during the run, cannot redirect a write outside.  root_folder itself, and its
  // parents, may be links.  False when root_folder cannot be opened as a folder.
  virtual bool Confine(const std::string& root_folder) = 0;
  // Closes the folders below the confining folder that were held open so far; the
  // confining folder itself stays open.  A run done with one user's folders gives their
  // descriptors back, so a batch of any number of users holds a few at a time; the next
  // path below a released folder opens it again, links still refused.
  virtual void ReleaseFolders() {}

  // --- Built on the primitives: the one way a file is created and replaced.
  // Creates a new file holding bytes; fails when the name is taken.  With Sync::kData the
  // data is on disk when it returns.  A file that cannot be filled is removed.
  bool CreateFile(const std::string& path, std::span<const std::uint8_t> bytes, Sync sync);
  // CreateFile of the bytes that produce puts, in order, streamed to the file as they come.
  bool CreateFileFrom(const std::string& path, const ByteProducer& produce, Sync sync);
  // Writes bytes under a temporary name in the target's folder (data synced unless
  // Sync::kNone), then renames it over path.  The target is never seen half-written; the
  // new name is durable once the caller syncs the folder.
  bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, Sync sync = Sync::kData);
  // WriteFile of the bytes that produce puts, in order (CreateFileFrom under the temporary
  // name): the same durable replacement without the whole file in memory.  Placing::kScratch
  // saves the temporary name and the rename where path is free.
  bool WriteFileFrom(const std::string& path, const ByteProducer& produce, Sync sync = Sync::kData,
                     Placing placing = Placing::kReplace);
  // WriteFile of the bytes of another file (PutCopyOf under the temporary name).
  bool CopyFile(const std::string& from, const std::string& to, Sync sync = Sync::kData);
  // A fresh name in the folder of path for a temporary beside it, starting with
  // kTemporaryPrefix.
  static std::string TemporaryName(const std::string& path);

  // The reason of the last failure: the path and the system's words ("P/a/kobrant.shp:
  // Permission denied").  Each failing call sets it; each call on a path starts by clearing
  // it (ClearError), so after a success it is ok().
  const Status& LastError() const { return last_error_; }

 protected:
  // Records the reason and returns false, for the implementations' failure paths.
  bool Fail(const std::string& path, std::string_view reason);
  // Records a reason as it is (a wrapper passing on the reason of the system it wraps).
  bool FailWith(Status reason) {
    last_error_ = std::move(reason);
    return false;
  }
  bool FailWith(std::string reason) { return FailWith(Status::Failure(std::move(reason))); }
  // Forgets the reason of an earlier call; the implementations call it as an operation
  // starts (on this platform, where a path is located).
  void ClearError() noexcept {
    if (!last_error_.ok()) last_error_ = Status();
  }

 private:
  // Opens path new, fill puts its bytes (recording its reason on failure), then the sync
  // when asked and the close; on any failure the file is removed.
  bool CreateFilled(const std::string& path, Sync sync, const std::function<bool(NewFile&)>& fill);
  // A free temporary name beside path, then create(temporary) and the rename over path.
  bool ReplaceWith(const std::string& path, const std::function<bool(const std::string&)>& create);

  Status last_error_;
};

// The operating system's file system.
class OsFileSystem final : public FileSystem {
 public:
  OsFileSystem();
  ~OsFileSystem() override;
  OsFileSystem(const OsFileSystem&) = delete;
  OsFileSystem& operator=(const OsFileSystem&) = delete;

  EntryKind Kind(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  std::optional<FileIdentity> Identity(const std::string& path) override;
  std::optional<std::vector<std::string>> ListFolder(const std::string& path) override;
  std::optional<FileBuffer> ReadFile(const std::string& path) override;
  StreamRead ReadInput(const std::string& path, std::size_t limit_bytes,
                       const std::function<void()>& waiting) override;
  bool CreateFolder(const std::string& path) override;
  std::unique_ptr<NewFile> OpenNewFile(const std::string& path) override;
#ifndef _WIN32
  // FICLONE where the file system shares blocks, else copy_file_range; a read and a write
  // where neither works.  (Windows reads and writes, the default.)
  bool PutCopyOf(const std::string& from, NewFile& file) override;
#endif
  bool SyncFile(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& existing, const std::string& new_name) override;
  bool SyncFolder(const std::string& path) override;
#ifndef _WIN32
  bool SyncAll(std::span<const std::string> files, std::span<const std::string> folders) override;
#endif
  std::unique_ptr<FileLock> LockFile(const std::string& path) override;
  bool Confine(const std::string& root_folder) override;
  void ReleaseFolders() override;

 private:
  struct Place;
  class OpenFile;  // the NewFile of this system
  class FolderHandles;
  // Where path lives: a folder descriptor and the last component, or the reason it cannot
  // be reached (recorded in LastError).
  std::optional<Place> Locate(const std::string& path);
  bool FailErrno(const std::string& path, int error);

  std::unique_ptr<FolderHandles> folders_;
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
