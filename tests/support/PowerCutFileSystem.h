#pragma once
// An in-memory file system that knows what a disk would keep if the power went: each file
// has the data written and the data synced, each folder the names it holds, the names
// synced, and the name operations since its last sync.  The power can be cut before any
// mutating operation; after that every operation fails, and PowerOn gives the state the
// disk held, losing either everything not synced or only the unsynced data (the names
// kept, as some file systems' journals do); PowerOnKeeping keeps any chosen subset of the
// unsynced name operations, in any folder, as a disk that wrote some directory blocks and
// not others would (as SQLite's crash test file system keeps any subset of unsynced
// writes).  After LevelDB's FaultInjectionTestEnv.  Install it with
// platform::ScopedFileSystem.
//
// Paths are absolute ("/p/a/kobrant.shp"); there are no links.  Copies share nothing, so a
// prepared state can start any number of runs.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace test::support {

// What a cut loses.
enum class CutLoss {
  kUnsynced,      // a power cut: every name and every byte not made durable by a sync
  kUnsyncedData,  // a power cut: the bytes not synced; names stay as the run left them
  kNothing,       // a kill: the process stops, what it wrote stays in the page cache (still not durable)
};

class PowerCutFileSystem final : public platform::FileSystem {
 public:
  PowerCutFileSystem();
  PowerCutFileSystem(const PowerCutFileSystem&) = default;
  PowerCutFileSystem& operator=(const PowerCutFileSystem&) = default;

  // --- Setting up (durable at once; not counted).
  // A file with these bytes, its missing parent folders made too.
  void Seed(const std::string& path, const std::vector<std::uint8_t>& bytes, bool read_only = false);
  // Every file of real_folder (not below it) as fake_folder/name.
  void SeedFromDisk(const std::string& real_folder, const std::string& fake_folder);
  // Everything written so far becomes durable, and the count of operations starts again
  // (a clean shutdown and start).
  void MakeDurable();

  // A file system without hard links (LinkFile always fails, as on FAT).
  void WithoutHardLinks() { hard_links_ = false; }

  // --- The power.  (A kill is modelled as a cut that loses nothing.)
  // The power goes when the mutating operation after the first `operations` ones starts:
  // that one and every later operation fail.
  void CutPowerAfter(int operations) { cut_after_ = operations; }
  // Mutating operations begun so far (CreateFolder, CreateFile, SyncFile, RemoveFile,
  // RenameFile, LinkFile, SyncFolder), the ones refused for want of power excluded.
  int MutatingOperations() const { return operations_; }
  bool PowerWasCut() const { return off_; }
  // The mutating operations begun so far, one line each, named by the system calls the
  // operating system's file system makes for them ("renameat /p/a/x -> /p/a/y").
  const std::vector<std::string>& OperationLog() const { return log_; }
  // The machine starts again with what the disk held at the cut (or now, without a cut);
  // after a power cut that is all durable.  After a kill only the process starts again.
  void PowerOn(CutLoss loss);
  // The name operations no folder sync has made durable yet, oldest first, one line each
  // ("linkat /p/a/kobrant.shp -> /p/a/kobrant@.shp"); a rename between two folders is one
  // operation, kept in both or in neither.
  std::vector<std::string> UnsyncedNameOperations() const;
  // A power cut that keeps the unsynced name operations whose positions in
  // UnsyncedNameOperations() are in kept, and loses the others and every unsynced byte.
  // A kept operation sets or removes its names as it did, whatever was kept before it.
  void PowerOnKeeping(const std::vector<bool>& kept);

  // --- Looking at the state.
  // The bytes a file holds now, or nothing.
  std::optional<std::vector<std::uint8_t>> Bytes(const std::string& path) const;
  // Writes the files and folders below fake_folder into real_folder (which must exist).
  void DumpToDisk(const std::string& fake_folder, const std::string& real_folder) const;

  // --- platform::FileSystem.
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
  bool Confine(const std::string&) override { return !off_; }

 private:
  using InodeNumber = std::uint64_t;
  // One folder's part of a name operation: name now names file, or (no file) nothing.
  struct NameChange {
    std::uint64_t operation = 0;  // shared by the two parts of a rename between folders
    std::string name;
    std::optional<InodeNumber> file;
  };
  struct Inode {
    bool folder = false;
    bool read_only = false;
    std::vector<std::uint8_t> data;  // files: what a read sees
    std::vector<std::uint8_t> durable_data;
    std::map<std::string, InodeNumber> entries;  // folders: what a lookup sees
    std::map<std::string, InodeNumber> durable_entries;
    std::vector<NameChange> unsynced;  // folders: changes since the last sync, in order
  };
  class Written;  // a new file: each write and its sync an operation of their own

  // A path's folder and last name.
  struct Place {
    InodeNumber folder = 0;
    std::string name;
  };

  static constexpr InodeNumber kRoot = 1;

  // The components of an absolute path; nothing when it is not one.
  static std::optional<std::vector<std::string>> Split(const std::string& path);
  std::optional<InodeNumber> Lookup(const std::string& path) const;
  // The folder that holds path's last name, when it exists; records the reason if not.
  std::optional<Place> Parent(const std::string& path);
  // Counts a mutating operation; false (with the reason) once the power is gone.
  bool Powered(std::string_view operation, const std::string& path, const std::string& to = "");
  InodeNumber NewInode(bool folder);
  // Sets (or with no file removes) a name in a folder and records it as unsynced, as part
  // of name operation `operation`.
  void ChangeName(InodeNumber folder, const std::string& name, std::optional<InodeNumber> file,
                  std::uint64_t operation);
  // Starts a name operation, described for UnsyncedNameOperations.
  std::uint64_t NameOperation(std::string description);
  bool Missing(const std::string& path) { return Fail(path, "No such file or directory"); }

  std::map<InodeNumber, Inode> inodes_;  // unlinked inodes stay: a durable name may still reach them
  InodeNumber next_inode_ = kRoot + 1;
  int operations_ = 0;
  std::optional<int> cut_after_;
  std::vector<std::string> log_;
  std::map<std::uint64_t, std::string> name_operations_;  // every one begun, by number
  std::uint64_t next_name_operation_ = 1;
  bool off_ = false;
  bool hard_links_ = true;
};

}  // namespace test::support
