#include "support/PowerCutFileSystem.h"

#include <filesystem>
#include <stdexcept>

#include "support/Files.h"

namespace test::support {
namespace {

using platform::EntryKind;

class NoLock final : public platform::FileLock {};

std::string Join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

PowerCutFileSystem::PowerCutFileSystem() { inodes_[kRoot].folder = true; }

std::optional<std::vector<std::string>> PowerCutFileSystem::Split(const std::string& path) {
  if (!path.starts_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.push_back(std::move(part));
  }
  return parts;
}

std::optional<PowerCutFileSystem::InodeNumber> PowerCutFileSystem::Lookup(const std::string& path) const {
  const std::optional<std::vector<std::string>> parts = Split(path);
  if (!parts) return std::nullopt;
  InodeNumber at = kRoot;
  for (const std::string& part : *parts) {
    const Inode& folder = inodes_.at(at);
    if (!folder.folder) return std::nullopt;
    const auto entry = folder.entries.find(part);
    if (entry == folder.entries.end()) return std::nullopt;
    at = entry->second;
  }
  return at;
}

std::optional<PowerCutFileSystem::Place> PowerCutFileSystem::Parent(const std::string& path) {
  const std::optional<std::vector<std::string>> parts = Split(path);
  if (!parts || parts->empty()) {
    Fail(path, "not a name in a folder");
    return std::nullopt;
  }
  InodeNumber at = kRoot;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    const Inode& folder = inodes_.at(at);
    const auto entry = folder.entries.find((*parts)[i]);
    if (entry == folder.entries.end() || !inodes_.at(entry->second).folder) {
      Missing(path);
      return std::nullopt;
    }
    at = entry->second;
  }
  return Place{at, parts->back()};
}

bool PowerCutFileSystem::Powered(std::string_view operation, const std::string& path, const std::string& to) {
  ClearError();  // a mutating operation starts here
  if (!off_ && cut_after_ && operations_ >= *cut_after_) off_ = true;
  if (off_) return Fail(path, "Input/output error (the power is off)");
  ++operations_;
  log_.push_back(std::string(operation) + " " + path + (to.empty() ? "" : " -> " + to));
  return true;
}

PowerCutFileSystem::InodeNumber PowerCutFileSystem::NewInode(bool folder) {
  const InodeNumber number = next_inode_++;
  inodes_[number].folder = folder;
  return number;
}

std::uint64_t PowerCutFileSystem::NameOperation(std::string description) {
  const std::uint64_t number = next_name_operation_++;
  name_operations_[number] = std::move(description);
  return number;
}

void PowerCutFileSystem::ChangeName(InodeNumber folder, const std::string& name,
                                    std::optional<InodeNumber> file, std::uint64_t operation) {
  Inode& inode = inodes_.at(folder);
  if (file) {
    inode.entries[name] = *file;
  } else {
    inode.entries.erase(name);
  }
  inode.unsynced.push_back(NameChange{operation, name, file});
}

// ---------------------------------------------------------------------------------------
// Setting up and looking.

void PowerCutFileSystem::Seed(const std::string& path, const std::vector<std::uint8_t>& bytes,
                              bool read_only) {
  const std::optional<std::vector<std::string>> parts = Split(path);
  if (!parts || parts->empty()) throw std::invalid_argument("not an absolute file path: " + path);
  InodeNumber at = kRoot;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const bool last = i + 1 == parts->size();
    auto& entries = inodes_.at(at).entries;
    auto entry = entries.find((*parts)[i]);
    if (entry == entries.end()) {
      const InodeNumber made = NewInode(!last);
      entry = inodes_.at(at).entries.emplace((*parts)[i], made).first;
      inodes_.at(at).durable_entries[(*parts)[i]] = made;
    }
    at = entry->second;
  }
  Inode& file = inodes_.at(at);
  if (file.folder) throw std::invalid_argument("a folder: " + path);
  file.data = bytes;
  file.durable_data = bytes;
  file.read_only = read_only;
}

void PowerCutFileSystem::SeedFromDisk(const std::string& real_folder, const std::string& fake_folder) {
  for (const auto& entry : std::filesystem::directory_iterator(real_folder)) {
    if (!entry.is_regular_file()) continue;
    Seed(Join(fake_folder, entry.path().filename().string()), ReadBytes(entry.path().string()));
  }
}

void PowerCutFileSystem::MakeDurable() {
  for (auto& [number, inode] : inodes_) {
    inode.durable_data = inode.data;
    inode.durable_entries = inode.entries;
    inode.unsynced.clear();
  }
  operations_ = 0;
  log_.clear();
}

void PowerCutFileSystem::PowerOn(CutLoss loss) {
  if (loss != CutLoss::kNothing) {
    // What the disk holds after the restart is on disk, whatever was synced before.
    for (auto& [number, inode] : inodes_) {
      inode.data = inode.durable_data;
      if (loss == CutLoss::kUnsynced) inode.entries = inode.durable_entries;
      inode.durable_entries = inode.entries;
      inode.unsynced.clear();
    }
  }
  off_ = false;
  cut_after_.reset();
  operations_ = 0;
  log_.clear();
}

std::vector<std::string> PowerCutFileSystem::UnsyncedNameOperations() const {
  std::map<std::uint64_t, std::string> unsynced;
  for (const auto& [number, inode] : inodes_) {
    for (const NameChange& change : inode.unsynced)
      unsynced[change.operation] = name_operations_.at(change.operation);
  }
  std::vector<std::string> described;
  for (auto& [operation, description] : unsynced) described.push_back(description);
  return described;
}

void PowerCutFileSystem::PowerOnKeeping(const std::vector<bool>& kept) {
  std::map<std::uint64_t, bool> keep;
  for (const auto& [number, inode] : inodes_) {
    for (const NameChange& change : inode.unsynced) keep[change.operation] = false;
  }
  std::size_t position = 0;
  for (auto& [operation, kept_here] : keep) {
    kept_here = position < kept.size() && kept[position];
    ++position;
  }
  for (auto& [number, inode] : inodes_) {
    inode.data = inode.durable_data;
    inode.entries = inode.durable_entries;
    for (const NameChange& change : inode.unsynced) {
      if (!keep.at(change.operation)) continue;
      if (change.file) {
        inode.entries[change.name] = *change.file;
      } else {
        inode.entries.erase(change.name);
      }
    }
    inode.durable_entries = inode.entries;
    inode.unsynced.clear();
  }
  off_ = false;
  cut_after_.reset();
  operations_ = 0;
  log_.clear();
}

std::optional<std::vector<std::uint8_t>> PowerCutFileSystem::Bytes(const std::string& path) const {
  const std::optional<InodeNumber> found = Lookup(path);
  if (!found || inodes_.at(*found).folder) return std::nullopt;
  return inodes_.at(*found).data;
}

void PowerCutFileSystem::DumpToDisk(const std::string& fake_folder, const std::string& real_folder) const {
  const std::optional<InodeNumber> found = Lookup(fake_folder);
  if (!found || !inodes_.at(*found).folder) return;
  for (const auto& [name, number] : inodes_.at(*found).entries) {
    const Inode& inode = inodes_.at(number);
    const std::string real = Join(real_folder, name);
    if (inode.folder) {
      std::error_code ignored;
      std::filesystem::create_directory(NativePath(real), ignored);
      DumpToDisk(Join(fake_folder, name), real);
    } else {
      WriteBytes(real, inode.data);
      if (inode.read_only) {
        std::error_code ignored;
        using std::filesystem::perms;
        std::filesystem::permissions(NativePath(real),
                                     perms::owner_read | perms::group_read | perms::others_read,
                                     std::filesystem::perm_options::replace, ignored);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Queries: with the power off they see nothing.

EntryKind PowerCutFileSystem::Kind(const std::string& path) {
  ClearError();
  const std::optional<InodeNumber> found = off_ ? std::nullopt : Lookup(path);
  if (!found) return EntryKind::kMissing;
  return inodes_.at(*found).folder ? EntryKind::kFolder : EntryKind::kFile;
}

bool PowerCutFileSystem::IsReadOnly(const std::string& path) {
  ClearError();
  const std::optional<InodeNumber> found = off_ ? std::nullopt : Lookup(path);
  return found && inodes_.at(*found).read_only;
}

std::optional<platform::FileIdentity> PowerCutFileSystem::Identity(const std::string& path) {
  ClearError();
  const std::optional<InodeNumber> found = off_ ? std::nullopt : Lookup(path);
  if (!found) {
    Missing(path);
    return std::nullopt;
  }
  return platform::FileIdentity{0, *found};
}

std::optional<std::vector<std::string>> PowerCutFileSystem::ListFolder(const std::string& path) {
  ClearError();
  const std::optional<InodeNumber> found = off_ ? std::nullopt : Lookup(path);
  if (!found || !inodes_.at(*found).folder) {
    Missing(path);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const auto& [name, number] : inodes_.at(*found).entries) names.push_back(name);
  return names;
}

std::optional<platform::FileBuffer> PowerCutFileSystem::ReadFile(const std::string& path) {
  ClearError();
  const std::optional<InodeNumber> found = off_ ? std::nullopt : Lookup(path);
  if (!found || inodes_.at(*found).folder) {
    Missing(path);
    return std::nullopt;
  }
  return platform::FileBuffer(inodes_.at(*found).data);
}

// ---------------------------------------------------------------------------------------
// Changes: counted, refused once the power is off, durable only when synced.

bool PowerCutFileSystem::CreateFolder(const std::string& path) {
  if (!Powered("mkdirat", path)) return false;
  const std::optional<Place> place = Parent(path);
  if (!place) return false;
  if (inodes_.at(place->folder).entries.contains(place->name)) return Fail(path, "File exists");
  ChangeName(place->folder, place->name, NewInode(true), NameOperation("mkdirat " + path));
  return true;
}

class PowerCutFileSystem::Written final : public platform::NewFile {
 public:
  Written(PowerCutFileSystem& owner, InodeNumber inode, std::string path)
      : owner_(owner), inode_(inode), path_(std::move(path)) {}
  bool Put(std::span<const std::uint8_t> bytes) override {
    ClearError();
    if (!owner_.Powered("write", path_)) return Fail(owner_.LastError());
    std::vector<std::uint8_t>& data = owner_.inodes_.at(inode_).data;
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  bool Sync() override {
    ClearError();
    if (!owner_.Powered("fsync", path_)) return Fail(owner_.LastError());
    Inode& file = owner_.inodes_.at(inode_);
    file.durable_data = file.data;
    return true;
  }
  bool Close() override {
    ClearError();
    return true;
  }

 private:
  PowerCutFileSystem& owner_;
  InodeNumber inode_;
  std::string path_;
};

std::unique_ptr<platform::NewFile> PowerCutFileSystem::OpenNewFile(const std::string& path) {
  if (!Powered("openat O_CREAT", path)) return nullptr;
  const std::optional<Place> place = Parent(path);
  if (!place) return nullptr;
  if (inodes_.at(place->folder).entries.contains(place->name)) {
    Fail(path, "File exists");
    return nullptr;
  }
  const InodeNumber made = NewInode(false);
  ChangeName(place->folder, place->name, made, NameOperation("openat O_CREAT " + path));
  return std::make_unique<Written>(*this, made, path);
}

bool PowerCutFileSystem::SyncFile(const std::string& path) {
  if (!Powered("fsync", path)) return false;
  const std::optional<InodeNumber> found = Lookup(path);
  if (!found || inodes_.at(*found).folder) return Missing(path);
  inodes_.at(*found).durable_data = inodes_.at(*found).data;
  return true;
}

bool PowerCutFileSystem::RemoveFile(const std::string& path) {
  if (!Powered("unlinkat", path)) return false;
  const std::optional<Place> place = Parent(path);
  if (!place) return false;
  auto& entries = inodes_.at(place->folder).entries;
  const auto entry = entries.find(place->name);
  if (entry == entries.end()) return Missing(path);
  if (inodes_.at(entry->second).folder) return Fail(path, "Is a directory");
  ChangeName(place->folder, place->name, std::nullopt, NameOperation("unlinkat " + path));
  return true;
}

bool PowerCutFileSystem::RenameFile(const std::string& from, const std::string& to) {
  if (!Powered("renameat", from, to)) return false;
  const std::optional<Place> source = Parent(from);
  const std::optional<Place> target = Parent(to);
  if (!source || !target) return false;
  auto& source_entries = inodes_.at(source->folder).entries;
  const auto moving = source_entries.find(source->name);
  if (moving == source_entries.end() || inodes_.at(moving->second).folder) {
    return Fail(from, "not an ordinary file");
  }
  auto& target_entries = inodes_.at(target->folder).entries;
  const auto replaced = target_entries.find(target->name);
  if (replaced != target_entries.end() && inodes_.at(replaced->second).folder)
    return Fail(to, "Is a directory");
  const InodeNumber number = moving->second;
  if (replaced != target_entries.end() && replaced->second == number)
    return true;  // two names of one file: POSIX does nothing
  const std::uint64_t operation = NameOperation("renameat " + from + " -> " + to);
  ChangeName(source->folder, source->name, std::nullopt, operation);
  ChangeName(target->folder, target->name, number, operation);
  return true;
}

bool PowerCutFileSystem::LinkFile(const std::string& existing, const std::string& new_name) {
  if (!Powered("linkat", existing, new_name)) return false;
  if (!hard_links_) return Fail(new_name, "Operation not permitted");
  const std::optional<InodeNumber> found = Lookup(existing);
  if (!found || inodes_.at(*found).folder) return Fail(existing, "not an ordinary file");
  const std::optional<Place> target = Parent(new_name);
  if (!target) return false;
  if (inodes_.at(target->folder).entries.contains(target->name)) return Fail(new_name, "File exists");
  ChangeName(target->folder, target->name, *found, NameOperation("linkat " + existing + " -> " + new_name));
  return true;
}

bool PowerCutFileSystem::SyncFolder(const std::string& path) {
  if (!Powered("fsync folder", path)) return false;
  const std::optional<InodeNumber> found = Lookup(path);
  if (!found || !inodes_.at(*found).folder) return Missing(path);
  inodes_.at(*found).durable_entries = inodes_.at(*found).entries;
  inodes_.at(*found).unsynced.clear();
  return true;
}

std::unique_ptr<platform::FileLock> PowerCutFileSystem::LockFile(const std::string& path) {
  ClearError();
  if (off_) {
    Fail(path, "Input/output error (the power is off)");
    return nullptr;
  }
  // The lock file is created as the real one is (open with O_CREAT: its name is not durable
  // until its folder is synced); the lock itself is only in memory, so it needs no model.
  const std::optional<Place> place = Parent(path);
  if (!place) return nullptr;
  auto& entries = inodes_.at(place->folder).entries;
  const auto entry = entries.find(place->name);
  if (entry == entries.end()) {
    ChangeName(place->folder, place->name, NewInode(false), NameOperation("openat O_CREAT " + path));
  } else if (inodes_.at(entry->second).folder) {
    Fail(path, "Is a directory");
    return nullptr;
  }
  return std::make_unique<NoLock>();
}

}  // namespace test::support
