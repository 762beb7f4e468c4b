#include "platform/FileSystem.h"

#ifdef _WIN32
#include <process.h>  // getpid
#else
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/PathText.h"
#include "platform/Translation.h"

namespace platform {

#ifndef _WIN32
static_assert(kMaxEntryNameBytes == NAME_MAX);
#endif

namespace {

#ifndef _WIN32
// Files at least this large are mapped rather than read: below it one read into a small
// buffer costs less than setting up a mapping; above it a copy in fresh memory costs more
// than the page cache's own pages (on a virtual machine, fresh memory costs ~14 us per
// 4 KiB page, several times the cost of mapping a cached page).
constexpr std::size_t kMappedReadThresholdBytes = std::size_t{64} << 10;

// Bytes asked of one copy_file_range call: large enough that the calls cost nothing, small
// enough that a signal or a huge file never holds one call long.
constexpr std::size_t kKernelCopyChunkBytes = std::size_t{1} << 30;
// The buffer of a copy by read and write: a few large calls, little memory.
constexpr std::size_t kCopyChunkBytes = std::size_t{1} << 20;
#endif

// Attempts at a fresh temporary name before giving up (a name is only taken when a killed
// run of the same process id left it behind).
constexpr int kTemporaryNameAttempts = 100;

#ifndef _WIN32
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports whether the close itself succeeded (it can report a
  // delayed write error).
  bool Close() { return close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// Reads up to size bytes; returns how many were read, or -1 on an error.
std::int64_t ReadFully(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, data + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool WriteFully(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}
#endif

// Path without trailing separators ("/" stays "/").
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::pair<std::string, std::string> SplitLast(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

FileSystem*& Installed() {
  static OsFileSystem os;
  static FileSystem* installed = &os;
  return installed;
}

#ifndef _WIN32
class FlockLock final : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { close(fd_); }  // closing releases the lock
  FlockLock(const FlockLock&) = delete;
  FlockLock& operator=(const FlockLock&) = delete;

 private:
  int fd_;
};
#endif

#ifdef _WIN32
long ProcessId() { return getpid(); }  // read from the process's own block: no system call
#else
// The process id, asked of the system once per process rather than once per temporary name;
// a child made by fork (the tests' crash runs) asks again.
std::atomic<long> cached_process_id{0};

long ProcessId() {
  static const bool forgotten_in_children =
      pthread_atfork(nullptr, nullptr, [] { cached_process_id.store(0, std::memory_order_relaxed); }) == 0;
  long id = cached_process_id.load(std::memory_order_relaxed);
  if (id == 0 || !forgotten_in_children) {
    id = getpid();
    cached_process_id.store(id, std::memory_order_relaxed);
  }
  return id;
}
#endif

}  // namespace

// ---------------------------------------------------------------------------------------
// Built on the primitives.

bool FileSystem::Fail(const std::string& path, std::string_view reason) {
  last_error_ = Status::InFile(path, reason);
  return false;
}

std::string FileSystem::TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const auto [folder, name] = SplitLast(WithoutTrailingSlash(path));
  std::string temporary = folder == "/" ? std::string() : folder;
  temporary.append("/").append(kTemporaryPrefix).append(name);
  temporary.append(".").append(std::to_string(ProcessId()));
  temporary.append(".").append(std::to_string(counter.fetch_add(1)));
  return temporary;
}

bool FileSystem::ReplaceWith(const std::string& path, const std::function<bool(const std::string&)>& create) {
  if (path.empty()) return Fail(path, "no file name");
  std::string temporary;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = TemporaryName(path);
    if (Kind(temporary) == EntryKind::kMissing) break;
  }
  if (!create(temporary)) return false;
  if (!RenameFile(temporary, path)) {
    const Status reason = last_error_;
    RemoveFile(temporary);
    last_error_ = reason;
    return false;
  }
  return true;
}

bool FileSystem::WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, Sync sync) {
  return ReplaceWith(path, [&](const std::string& temporary) { return CreateFile(temporary, bytes, sync); });
}

bool FileSystem::WriteFileFrom(const std::string& path, const ByteProducer& produce, Sync sync,
                               Placing placing) {
  // A free name is filled in place (O_EXCL: nothing that appears there meanwhile is written
  // through); a file that cannot be filled is removed, as under a temporary name.
  if (placing == Placing::kScratch && !path.empty() && Kind(path) == EntryKind::kMissing) {
    return CreateFileFrom(path, produce, sync);
  }
  return ReplaceWith(path,
                     [&](const std::string& temporary) { return CreateFileFrom(temporary, produce, sync); });
}

bool FileSystem::CreateFilled(const std::string& path, Sync sync, const std::function<bool(NewFile&)>& fill) {
  std::unique_ptr<NewFile> file = OpenNewFile(path);
  if (!file) return false;
  // The new file goes again with its reason kept: what failed matters, not the cleanup.
  const auto discard = [&] {
    const Status reason = last_error_;
    RemoveFile(path);
    last_error_ = reason;
    return false;
  };
  bool filled = false;
  try {
    filled = fill(*file);
  } catch (...) {
    // No half-written file stays behind a producer that gave up by throwing.
    file->Close();
    discard();
    throw;
  }
  if (!filled) {
    file->Close();
    return discard();
  }
  if (sync != Sync::kNone && !file->Sync()) {
    FailWith(file->LastError());
    file->Close();
    return discard();
  }
  if (!file->Close()) {
    FailWith(file->LastError());
    return discard();
  }
  return true;
}

bool FileSystem::CreateFile(const std::string& path, std::span<const std::uint8_t> bytes, Sync sync) {
  return CreateFilled(path, sync,
                      [&](NewFile& file) { return file.Put(bytes) || FailWith(file.LastError()); });
}

bool FileSystem::CreateFileFrom(const std::string& path, const ByteProducer& produce, Sync sync) {
  return CreateFilled(path, sync, [&](NewFile& file) {
    // Tells a write that failed (the file's reason) from a producer that gave up.
    class Watched final : public ByteSink {
     public:
      explicit Watched(NewFile& file) : file_(file) {}
      bool Put(std::span<const std::uint8_t> bytes) override {
        refused_ = !file_.Put(bytes);
        return !refused_;
      }
      bool refused_ = false;

     private:
      NewFile& file_;
    } watched(file);
    if (produce(watched)) return true;
    return watched.refused_ ? FailWith(file.LastError()) : Fail(path, "its bytes could not be made");
  });
}

bool FileSystem::PutCopyOf(const std::string& from, NewFile& file) {
  std::optional<FileBuffer> bytes = ReadFile(from);
  return bytes && (file.Put(bytes->Bytes()) || FailWith(file.LastError()));
}

bool FileSystem::SyncAll(std::span<const std::string> files, std::span<const std::string> folders) {
  bool synced = true;
  Status reason;
  const auto note = [&](bool ok) {
    if (!ok && synced) reason = LastError();
    synced = synced && ok;
  };
  for (const std::string& file : files) note(SyncFile(file));
  for (const std::string& folder : folders) note(SyncFolder(folder));
  return synced || FailWith(reason);
}

bool FileSystem::CopyFile(const std::string& from, const std::string& to, Sync sync) {
  return ReplaceWith(to, [&](const std::string& temporary) {
    return CreateFilled(temporary, sync, [&](NewFile& file) { return PutCopyOf(from, file); });
  });
}

StreamRead FileSystem::ReadInput(const std::string& path, std::size_t limit_bytes,
                                 const std::function<void()>& /*waiting*/) {
  StreamRead result;
  std::optional<FileBuffer> file = ReadFile(path);
  if (!file) {
    // A system that failed without words still fails by name.
    result.failure = LastError().ok() ? Status::InFile(path, "could not be read") : LastError();
  } else if (file->size() > limit_bytes) {
    result.too_large = true;
  } else {
    result.bytes = FileBuffer(std::vector<std::uint8_t>(file->Bytes().begin(), file->Bytes().end()));
  }
  return result;
}

// The POSIX system's; Windows has its own (windows/OsFileSystemWindows.cpp).
#ifndef _WIN32
// ---------------------------------------------------------------------------------------
// The operating system's file system.

// A folder descriptor (or AT_FDCWD) and the name within it.
struct OsFileSystem::Place {
  int folder_fd = AT_FDCWD;
  std::string name;
  bool confined = false;  // below the confining folder: links are never followed
};

// The confining folder and the folders below it opened so far, each held open for the run.
class OsFileSystem::FolderHandles {
 public:
  FolderHandles(std::string root, int root_fd) : root_(std::move(root)) { opened_.emplace_back("", root_fd); }
  ~FolderHandles() {
    for (const auto& [relative, fd] : opened_) close(fd);
  }
  FolderHandles(const FolderHandles&) = delete;
  FolderHandles& operator=(const FolderHandles&) = delete;

  // The part of path below the root ("" for the root itself), or nothing when path is not
  // below it.
  std::optional<std::string> Relative(const std::string& path) const { return PathBelow(path, root_); }

  // The descriptor of the folder at relative (components separated by "/"), opened one
  // component at a time without following links; -1 with errno set when it cannot be.
  int Folder(const std::string& relative) {
    const std::optional<std::vector<std::string>> components = DescendingParts(relative);
    if (!components) {
      errno = EACCES;  // would leave the confining folder
      return -1;
    }
    int fd = opened_.front().second;
    std::string reached;
    for (const std::string& component : *components) {
      if (!reached.empty()) reached.push_back('/');
      reached.append(component);
      fd = Open(fd, component, reached);
      if (fd < 0) return -1;
    }
    return fd;
  }

  // Closes every folder below the root.
  void ReleaseBelowRoot() {
    for (std::size_t i = 1; i < opened_.size(); ++i) close(opened_[i].second);
    opened_.resize(1);
    std::erase_if(listed_, [&](int fd) { return fd != opened_.front().second; });
  }

  // Whether the held descriptor fd was read to its end by an earlier listing (its position
  // must go back to the start); from now on it counts as listed.
  bool ListedBefore(int fd) {
    if (std::ranges::find(listed_, fd) != listed_.end()) return true;
    listed_.push_back(fd);
    return false;
  }

 private:
  int Open(int parent_fd, const std::string& component, const std::string& reached) {
    for (const auto& [relative, fd] : opened_) {
      if (relative == reached) return fd;
    }
    const int fd = openat(parent_fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ELOOP) errno = ENOTDIR;  // a link where a folder must be
      return -1;
    }
    opened_.emplace_back(reached, fd);
    return fd;
  }

  std::string root_;
  std::vector<std::pair<std::string, int>> opened_;  // relative path, descriptor; the root first
  std::vector<int> listed_;                          // held descriptors a listing has read
};

// Bytes asked of one getdents64 call, as the C library's readdir asks.
constexpr std::size_t kFolderReadBytes = std::size_t{32} << 10;

// The names in the open folder fd from its position on (without "." and ".."), read with
// the system call itself: readdir's stream would look at the descriptor three times first.
// errno is set when false.
bool ReadFolderNames(int fd, std::vector<std::string>& names) {
  // Left unfilled: zeroing it would touch (and fault in) every page of it, where a small
  // folder's names fill part of one.
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kFolderReadBytes);
  for (;;) {
    const ssize_t got = getdents64(fd, buffer.get(), kFolderReadBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
      at += entry->d_reclen;
    }
  }
}

OsFileSystem::OsFileSystem() = default;
OsFileSystem::~OsFileSystem() = default;

bool OsFileSystem::FailErrno(const std::string& path, int error) {
  return Fail(path, SystemErrorText(error));
}

std::optional<OsFileSystem::Place> OsFileSystem::Locate(const std::string& path) {
  ClearError();  // every operation on a path starts here: an earlier call's reason goes
  if (path.empty()) {
    Fail(path, "no file name");
    return std::nullopt;
  }
  const std::string clean = WithoutTrailingSlash(path);
  std::optional<std::string> relative;
  if (folders_) relative = folders_->Relative(clean);
  if (!relative) return Place{AT_FDCWD, clean, false};
  if (relative->empty()) {
    Fail(path, "is the confining folder itself");
    return std::nullopt;
  }
  const auto [folder, name] = SplitLast(*relative);
  const int fd = folders_->Folder(folder == "." ? std::string() : folder);
  if (fd < 0) {
    FailErrno(path, errno);
    return std::nullopt;
  }
  return Place{fd, name, true};
}

EntryKind OsFileSystem::Kind(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  struct stat info {};
  if (!place || fstatat(place->folder_fd, place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::kMissing;
  }
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

bool OsFileSystem::IsReadOnly(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  struct stat info {};
  return place && fstatat(place->folder_fd, place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         (info.st_mode & S_IWUSR) == 0;
}

std::optional<FileIdentity> OsFileSystem::Identity(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  struct stat info {};
  if (!place) return std::nullopt;
  if (fstatat(place->folder_fd, place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    FailErrno(path, errno);
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<std::vector<std::string>> OsFileSystem::ListFolder(const std::string& path) {
  ClearError();
  std::vector<std::string> names;
  // A folder below the confining one is read through the descriptor held for it (opened, and
  // held, when it is not yet): the folder the other calls reach, without opening it again.
  std::optional<std::string> relative;
  if (folders_ && !path.empty()) relative = folders_->Relative(WithoutTrailingSlash(path));
  if (relative) {
    const int held = folders_->Folder(*relative);
    if (held < 0 || (folders_->ListedBefore(held) && lseek(held, 0, SEEK_SET) != 0) ||
        !ReadFolderNames(held, names)) {
      FailErrno(path, errno);
      return std::nullopt;
    }
    return names;
  }
  const std::optional<Place> place = Locate(path);
  if (!place) return std::nullopt;
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (place->confined ? O_NOFOLLOW : 0);
  FileDescriptor fd(openat(place->folder_fd, place->name.c_str(), flags));
  if (!fd.ok() || !ReadFolderNames(fd.get(), names)) {
    FailErrno(path, errno);
    return std::nullopt;
  }
  return names;
}

std::optional<FileBuffer> OsFileSystem::ReadFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return std::nullopt;
  // Not blocking: a FIFO under the name would otherwise hold the open until some program
  // writes to it; it is refused below like anything but an ordinary file.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (place->confined ? O_NOFOLLOW : 0);
  FileDescriptor file(openat(place->folder_fd, place->name.c_str(), flags));
  struct stat info {};
  if (!file.ok() || fstat(file.get(), &info) != 0) {
    FailErrno(path, errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode) || info.st_size < 0) {
    Fail(path, "not an ordinary file");
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size < kMappedReadThresholdBytes) {
    std::vector<std::uint8_t> bytes(size);
    const std::int64_t got = ReadFully(file.get(), bytes.data(), size);
    if (got < 0) {
      FailErrno(path, errno);
      return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(got));  // the file may have shrunk meanwhile
    return FileBuffer(std::move(bytes));
  }
  // Read-only and private: nothing done through the mapping reaches the file, and the
  // whole file is faulted in at once (MAP_POPULATE), cheaper than page by page.
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
  if (mapping == MAP_FAILED) {
    FailErrno(path, errno);
    return std::nullopt;
  }
  return FileBuffer(static_cast<std::uint8_t*>(mapping), size, size);
}

StreamRead OsFileSystem::ReadInput(const std::string& path, std::size_t limit_bytes,
                                   const std::function<void()>& waiting) {
  StreamRead result;
  const std::optional<Place> place = Locate(path);
  if (!place) {
    result.failure = LastError();
    return result;
  }
  // Not blocking: opening a FIFO that no program writes to yet would wait with no word.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (place->confined ? O_NOFOLLOW : 0);
  FileDescriptor file(openat(place->folder_fd, place->name.c_str(), flags));
  struct stat info {};
  if (!file.ok() || fstat(file.get(), &info) != 0) {
    FailErrno(path, errno);
    result.failure = LastError();
    return result;
  }
  if (S_ISDIR(info.st_mode)) {
    Fail(path, "a folder, not a file");
    result.failure = LastError();
    return result;
  }
  const bool ordinary = S_ISREG(info.st_mode);
  result = ReadToEnd(file.get(), ordinary, ordinary ? static_cast<std::size_t>(info.st_size) : 0, limit_bytes,
                     waiting);
  if (!result.failure.ok()) {
    Fail(path, result.failure.Message());
    result.failure = LastError();
  }
  return result;
}

bool OsFileSystem::CreateFolder(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return false;
  return mkdirat(place->folder_fd, place->name.c_str(), 0777) == 0 || FailErrno(path, errno);
}

// A new file: its descriptor, and its path for the reasons.
class OsFileSystem::OpenFile final : public NewFile {
 public:
  OpenFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int Descriptor() const { return fd_.get(); }
  const std::string& Path() const { return path_; }
  bool Put(std::span<const std::uint8_t> bytes) override {
    ClearError();
    return WriteFully(fd_.get(), bytes) || Failed();
  }
  bool Sync() override {
    ClearError();
    return fsync(fd_.get()) == 0 || Failed();
  }
  bool Close() override {
    ClearError();
    return fd_.Close() || Failed();
  }
  // Records errno's reason; false.
  bool Failed() { return Fail(path_, SystemErrorText(errno)); }

 private:
  FileDescriptor fd_;
  std::string path_;
};

std::unique_ptr<NewFile> OsFileSystem::OpenNewFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return nullptr;
  // O_EXCL never follows a link at the name, confined or not.
  const int fd = openat(place->folder_fd, place->name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    FailErrno(path, errno);
    return nullptr;
  }
  return std::make_unique<OpenFile>(fd, path);
}

bool OsFileSystem::SyncFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return false;
  FileDescriptor file(openat(place->folder_fd, place->name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.ok() || fsync(file.get()) != 0) return FailErrno(path, errno);
  return true;
}

bool OsFileSystem::RemoveFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return false;
  return unlinkat(place->folder_fd, place->name.c_str(), 0) == 0 || FailErrno(path, errno);
}

bool OsFileSystem::RenameFile(const std::string& from, const std::string& to) {
  // Only ordinary files move: a folder or a link planted under a file's name stays put.
  if (Kind(from) != EntryKind::kFile) return Fail(from, "not an ordinary file");
  const std::optional<Place> source = Locate(from);
  const std::optional<Place> target = Locate(to);
  if (!source || !target) return false;
  return renameat(source->folder_fd, source->name.c_str(), target->folder_fd, target->name.c_str()) == 0 ||
         FailErrno(to, errno);
}

bool OsFileSystem::LinkFile(const std::string& existing, const std::string& new_name) {
  if (Kind(existing) != EntryKind::kFile) return Fail(existing, "not an ordinary file");
  const std::optional<Place> source = Locate(existing);
  const std::optional<Place> target = Locate(new_name);
  if (!source || !target) return false;
  return linkat(source->folder_fd, source->name.c_str(), target->folder_fd, target->name.c_str(), 0) == 0 ||
         FailErrno(new_name, errno);
}

bool OsFileSystem::SyncFolder(const std::string& path) {
  ClearError();
  const std::string clean = WithoutTrailingSlash(path);
  std::optional<std::string> relative;
  if (folders_) relative = folders_->Relative(clean);
  if (relative) {
    const int fd = folders_->Folder(*relative);
    return (fd >= 0 && fsync(fd) == 0) || FailErrno(path, errno);
  }
  FileDescriptor folder(open(clean.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok() || fsync(folder.get()) != 0) return FailErrno(path, errno);
  return true;
}

bool OsFileSystem::SyncAll(std::span<const std::string> files, std::span<const std::string> folders) {
  // Everything is opened first (a failure to open is reported like a failed sync).
  struct Target {
    const std::string* path = nullptr;
    int fd = -1;
    bool owned = false;  // closed here (a held folder's descriptor is not)
    int error = 0;
  };
  std::vector<Target> targets;
  targets.reserve(files.size() + folders.size());
  Status first_unreached;  // the next Locate clears what the last one recorded
  for (const std::string& file : files) {
    Target& target = targets.emplace_back(Target{&file});
    const std::optional<Place> place = Locate(file);
    if (!place) {
      target.error = -1;
      if (first_unreached.ok()) first_unreached = LastError();
      continue;
    }
    target.fd = openat(place->folder_fd, place->name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    target.owned = true;
    if (target.fd < 0) target.error = errno;
  }
  for (const std::string& folder : folders) {
    Target& target = targets.emplace_back(Target{&folder});
    const std::string clean = WithoutTrailingSlash(folder);
    std::optional<std::string> relative;
    if (folders_) relative = folders_->Relative(clean);
    if (relative) {
      target.fd = folders_->Folder(*relative);
    } else {
      target.fd = open(clean.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      target.owned = true;
    }
    if (target.fd < 0) target.error = errno;
  }
  // Each file's writeback is started first, so the disk takes all the data in one queue;
  // the fsyncs in turn then mostly wait for what is already under way (the first one's
  // journal commit carries the others' metadata).  Threads for the fsyncs cost more than
  // they save where a sync takes well under a millisecond (their start is about 0.4 ms each).
#ifdef SYNC_FILE_RANGE_WRITE
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Only a hint: a failure shows again in the file's fsync below.
    if (targets[i].error == 0) static_cast<void>(sync_file_range(targets[i].fd, 0, 0, SYNC_FILE_RANGE_WRITE));
  }
#endif
  for (Target& target : targets) {
    if (target.error == 0 && fsync(target.fd) != 0) target.error = errno;
  }
  bool synced = true;
  for (const Target& target : targets) {
    if (target.owned && target.fd >= 0) close(target.fd);
    if (target.error > 0 && synced) FailErrno(*target.path, target.error);
    if (target.error < 0 && synced) FailWith(first_unreached);
    synced = synced && target.error == 0;
  }
  if (synced) ClearError();
  return synced;
}

std::unique_ptr<FileLock> OsFileSystem::LockFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return nullptr;
  FileDescriptor fd(
      openat(place->folder_fd, place->name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.ok()) {
    FailErrno(path, errno);
    return nullptr;
  }
  int locked = -1;
  do {
    locked = flock(fd.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    FailErrno(path, errno);
    return nullptr;
  }
  return std::make_unique<FlockLock>(fd.release());
}

bool OsFileSystem::Confine(const std::string& root_folder) {
  ClearError();
  folders_.reset();
  if (root_folder.empty()) return true;
  const std::string root = WithoutTrailingSlash(root_folder);
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailErrno(root_folder, errno);
  folders_ = std::make_unique<FolderHandles>(root, fd);
  return true;
}

void OsFileSystem::ReleaseFolders() {
  if (folders_) folders_->ReleaseBelowRoot();
}

bool OsFileSystem::PutCopyOf(const std::string& from, NewFile& file) {
  auto* const own = dynamic_cast<OpenFile*>(&file);
  if (own == nullptr) return FileSystem::PutCopyOf(from, file);  // another system's file
  const std::optional<Place> source = Locate(from);
  if (!source) return false;
  FileDescriptor in(openat(source->folder_fd, source->name.c_str(),
                           O_RDONLY | O_CLOEXEC | (source->confined ? O_NOFOLLOW : 0)));
  struct stat info {};
  if (!in.ok() || fstat(in.get(), &info) != 0) return FailErrno(from, errno);
  if (!S_ISREG(info.st_mode)) return Fail(from, "not an ordinary file");
  const int out = own->Descriptor();
  // Blocks shared where the file system can, else copied inside the kernel to the end of
  // the source (which may have grown or shrunk since the fstat).
  if (ioctl(out, FICLONE, in.get()) == 0) return true;
  for (;;) {
    const ssize_t moved = copy_file_range(in.get(), nullptr, out, nullptr, kKernelCopyChunkBytes, 0);
    if (moved > 0) continue;
    if (moved == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      return FailErrno(own->Path(), errno);
    break;  // no kernel copy between these files: read and write instead
  }
  // Nothing was written when the first call is refused; start over from the first byte.
  if (lseek(in.get(), 0, SEEK_SET) != 0 || ftruncate(out, 0) != 0) return FailErrno(own->Path(), errno);
  std::vector<std::uint8_t> chunk(kCopyChunkBytes);
  for (;;) {
    const std::int64_t got = ReadFully(in.get(), chunk.data(), chunk.size());
    if (got < 0) return FailErrno(from, errno);
    if (got == 0) return true;
    if (!file.Put({chunk.data(), static_cast<std::size_t>(got)})) return FailWith(file.LastError());
  }
}

#endif  // !_WIN32

FileSystem& Files() { return *Installed(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(Installed()) {
  Installed() = &replacement;
}

ScopedFileSystem::~ScopedFileSystem() { Installed() = previous_; }

}  // namespace platform
