// The Windows file system behind the FileSystem interface: UTF-16 "\\?\" paths at the
// system, UTF-8 paths with "/" inside the program (PathText.h).
//
// What differs from POSIX, and why:
//  - Windows has no way to sync a folder's names: SyncFolder does nothing, and a rename is
//    asked to reach the disk before it returns (MOVEFILE_WRITE_THROUGH) instead.
//  - A file open in another program without FILE_SHARE_DELETE (a desktop GIS showing the
//    layer) cannot be replaced or removed: such a change is retried briefly, then fails with
//    a reason that names the file and says another program has it open.
//  - Files are read into memory, never mapped: a mapped file cannot be replaced while the
//    mapping lives, and a commit renames over the very files a session read.
//  - Confinement: no openat, so each folder below the confining one is opened, checked for
//    a name-surrogate reparse point (symbolic link, junction, mount point) and held open
//    without FILE_SHARE_DELETE for the run, which keeps it from being renamed or swapped;
//    the last part of a path is opened without following a reparse point and checked too.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/ReparsePoint.h"
#include "platform/windows/System.h"
#include "platform/windows/WideText.h"

namespace platform {
namespace {

using windows::ErrorText;
using windows::SystemPath;

// A change to a file another program holds open is retried this often, this far apart
// (2 s in all): long enough for a program that only reads it now and then, short enough for
// the surveyor waiting at the prompt.
constexpr int kHeldFileAttempts = 20;
constexpr DWORD kHeldFileWaitMs = 100;
// Bytes moved by one ReadFile or WriteFile call (the calls take a DWORD).
constexpr DWORD kChunkBytes = DWORD{1} << 24;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (ok()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  bool Close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

bool IsHeld(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Runs change until it succeeds or fails for another reason than a file held open by
// another program (retried kHeldFileAttempts times).  Access is denied too while a file
// that is not read-only waits to be deleted or is mapped elsewhere: retried the same way.
template <typename Change>
bool RetryWhileHeld(const Change& change, const std::wstring& file, DWORD& error) {
  for (int attempt = 0;; ++attempt) {
    if (change()) return true;
    error = GetLastError();
    const DWORD attributes = GetFileAttributesW(file.c_str());
    const bool busy =
        IsHeld(error) ||
        (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_READONLY) == 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
    if (!busy || attempt + 1 >= kHeldFileAttempts) {
      if (busy) error = ERROR_SHARING_VIOLATION;
      return false;
    }
    Sleep(kHeldFileWaitMs);
  }
}

// The attributes and reparse tag of an open file.  Where the system does not answer the
// tag's query, the attributes come from the plain information and a reparse point is taken
// for a name surrogate: refused rather than followed to a place unknown.
FILE_ATTRIBUTE_TAG_INFO AttributesAndTag(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    BY_HANDLE_FILE_INFORMATION plain{};
    info.FileAttributes = GetFileInformationByHandle(handle, &plain) ? plain.dwFileAttributes : 0;
    info.ReparseTag = kReparseTagNameSurrogate;
  }
  return info;
}

// The decision itself is ReparsePoint.h's, over the values the system reports.
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(kReparseTagNameSurrogate));
bool OpenedLeadsElsewhere(HANDLE handle) {
  const FILE_ATTRIBUTE_TAG_INFO info = AttributesAndTag(handle);
  return LeadsElsewhere(info.FileAttributes, info.ReparseTag);
}

HANDLE OpenForAttributes(const std::wstring& path, DWORD share) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kChunkBytes));
    DWORD put = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &put, nullptr)) return false;
    done += put;
  }
  return true;
}

// Reads to the end of file (or of the pipe); false on an error.  Stops with too_large set
// once more than limit_bytes came.
bool ReadAll(HANDLE file, std::size_t limit_bytes, std::vector<std::uint8_t>& bytes, bool& too_large) {
  too_large = false;
  std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return true;
      return false;
    }
    if (got == 0) return true;
    if (bytes.size() + got > limit_bytes) {
      too_large = true;
      return true;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
}

class LockedFile final : public FileLock {
 public:
  explicit LockedFile(HANDLE handle) : handle_(handle) {}
  ~LockedFile() override { CloseHandle(handle_); }  // closing releases the lock
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

// The system's path of a file, and whether it lies below the confining folder.
struct OsFileSystem::Place {
  std::wstring system_path;
  bool confined = false;
};

// The confining folder and the folders below it opened so far, each held open for the run
// without FILE_SHARE_DELETE, so none of them can be renamed, removed or replaced meanwhile.
class OsFileSystem::FolderHandles {
 public:
  FolderHandles(std::string root, HANDLE root_handle) : root_(std::move(root)) {
    opened_.emplace_back("", root_handle);
  }
  ~FolderHandles() {
    for (const auto& [relative, handle] : opened_) CloseHandle(handle);
  }
  FolderHandles(const FolderHandles&) = delete;
  FolderHandles& operator=(const FolderHandles&) = delete;

  std::optional<std::string> Relative(const std::string& path) const { return PathBelow(path, root_); }

  // Opens (and keeps) every folder on the way to relative; false with the reason in error
  // when one is missing, no folder, or a link.
  bool Reach(const std::string& relative, std::string& error) {
    const std::optional<std::vector<std::string>> components = DescendingParts(relative);
    if (!components) {
      error = "Permission denied";  // would leave the confining folder
      return false;
    }
    std::string reached;
    for (const std::string& component : *components) {
      if (!reached.empty()) reached.push_back('/');
      reached.append(component);
      if (!Open(reached, error)) return false;
    }
    return true;
  }

  void ReleaseBelowRoot() {
    for (std::size_t i = 1; i < opened_.size(); ++i) CloseHandle(opened_[i].second);
    opened_.resize(1);
  }

  const std::string& root() const { return root_; }

 private:
  bool Open(const std::string& reached, std::string& error) {
    for (const auto& entry : opened_) {
      if (entry.first == reached) return true;
    }
    const HANDLE handle =
        OpenForAttributes(SystemPath(root_ + "/" + reached), FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (handle == INVALID_HANDLE_VALUE) {
      error = ErrorText(GetLastError());
      return false;
    }
    const FILE_ATTRIBUTE_TAG_INFO info = AttributesAndTag(handle);
    if (!IsFolderToEnter(info.FileAttributes, info.ReparseTag)) {
      CloseHandle(handle);
      error = "Not a directory";  // a link or a file where a folder must be
      return false;
    }
    opened_.emplace_back(reached, handle);
    return true;
  }

  std::string root_;
  std::vector<std::pair<std::string, HANDLE>> opened_;  // relative path, handle; the root first
};

OsFileSystem::OsFileSystem() = default;
OsFileSystem::~OsFileSystem() = default;

bool OsFileSystem::FailErrno(const std::string& path, int error) {
  return Fail(path, ErrorText(static_cast<DWORD>(error)));
}

std::optional<OsFileSystem::Place> OsFileSystem::Locate(const std::string& path) {
  ClearError();  // every operation on a path starts here: an earlier call's reason goes
  if (path.empty()) {
    Fail(path, "no file name");
    return std::nullopt;
  }
  const std::string clean = NormalPath(path);
  std::optional<std::string> relative;
  if (folders_) relative = folders_->Relative(clean);
  if (!relative) return Place{SystemPath(clean), false};
  if (relative->empty()) {
    Fail(path, "is the confining folder itself");
    return std::nullopt;
  }
  const std::size_t slash = relative->rfind('/');
  std::string error;
  if (slash != std::string::npos && !folders_->Reach(relative->substr(0, slash), error)) {
    Fail(path, error);
    return std::nullopt;
  }
  return Place{SystemPath(clean), true};
}

EntryKind OsFileSystem::Kind(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return EntryKind::kMissing;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(place->system_path.c_str(), GetFileExInfoStandard, &data))
    return EntryKind::kMissing;
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    Handle handle(OpenForAttributes(place->system_path, kShareAll));
    if (!handle.ok() || OpenedLeadsElsewhere(handle.get())) return EntryKind::kLink;
  }
  if (folder) return EntryKind::kFolder;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

bool OsFileSystem::IsReadOnly(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return false;
  const DWORD attributes = GetFileAttributesW(place->system_path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::optional<FileIdentity> OsFileSystem::Identity(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return std::nullopt;
  Handle handle(OpenForAttributes(place->system_path, kShareAll));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.ok() || !GetFileInformationByHandle(handle.get(), &info)) {
    FailErrno(path, static_cast<int>(GetLastError()));
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
}

std::optional<std::vector<std::string>> OsFileSystem::ListFolder(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return std::nullopt;
  if (place->confined && Kind(path) != EntryKind::kFolder) {
    Fail(path, "Not a directory");
    return std::nullopt;
  }
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = place->system_path + L"\\*";
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    FailErrno(path, static_cast<int>(GetLastError()));
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(windows::Narrow(name));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

namespace {

// Opens a file to read it whole: shared with every other reader and writer, never through a
// name-surrogate reparse point when confined.  INVALID_HANDLE_VALUE with the last error set.
HANDLE OpenToRead(const std::wstring& path, bool confined) {
  const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (confined ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE || !confined) return handle;
  if (OpenedLeadsElsewhere(handle)) {
    CloseHandle(handle);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool IsFolderHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::optional<FileBuffer> OsFileSystem::ReadFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return std::nullopt;
  Handle file(OpenToRead(place->system_path, place->confined));
  if (!file.ok()) {
    FailErrno(path, static_cast<int>(GetLastError()));
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || IsFolderHandle(file.get()) ||
      !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) {
    Fail(path, "not an ordinary file");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  bool too_large = false;
  if (!ReadAll(file.get(), static_cast<std::size_t>(-1), bytes, too_large)) {
    FailErrno(path, static_cast<int>(GetLastError()));
    return std::nullopt;
  }
  return FileBuffer(std::move(bytes));
}

StreamRead OsFileSystem::ReadInput(const std::string& path, std::size_t limit_bytes,
                                   const std::function<void()>& /*waiting*/) {
  StreamRead result;
  const std::optional<Place> place = Locate(path);
  if (!place) {
    result.failure = LastError();
    return result;
  }
  Handle file(OpenToRead(place->system_path, place->confined));
  if (!file.ok()) {
    FailErrno(path, static_cast<int>(GetLastError()));
    result.failure = LastError();
    return result;
  }
  if (IsFolderHandle(file.get())) {
    Fail(path, "a folder, not a file");
    result.failure = LastError();
    return result;
  }
  LARGE_INTEGER size{};
  if (GetFileType(file.get()) == FILE_TYPE_DISK && GetFileSizeEx(file.get(), &size) &&
      static_cast<std::uint64_t>(size.QuadPart) > limit_bytes) {
    result.too_large = true;
    return result;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(file.get(), limit_bytes, bytes, result.too_large)) {
    FailErrno(path, static_cast<int>(GetLastError()));
    result.failure = LastError();
    return result;
  }
  if (!result.too_large) result.bytes = FileBuffer(std::move(bytes));
  return result;
}

bool OsFileSystem::CreateFolder(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return false;
  return CreateDirectoryW(place->system_path.c_str(), nullptr) != 0 ||
         FailErrno(path, static_cast<int>(GetLastError()));
}

namespace {

// A new file, only when the name is free (never through a link at the name).
HANDLE CreateNew(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

// A new file: its handle, and its path for the reasons.
class OsFileSystem::OpenFile final : public NewFile {
 public:
  OpenFile(HANDLE handle, std::string path) : file_(handle), path_(std::move(path)) {}
  bool Put(std::span<const std::uint8_t> bytes) override {
    ClearError();
    return WriteAll(file_.get(), bytes) || Failed();
  }
  bool Sync() override {
    ClearError();
    return FlushFileBuffers(file_.get()) != 0 || Failed();
  }
  bool Close() override {
    ClearError();
    return file_.Close() || Failed();
  }

 private:
  // Records the system's reason; false.
  bool Failed() { return Fail(path_, ErrorText(GetLastError())); }

  Handle file_;
  std::string path_;
};

std::unique_ptr<NewFile> OsFileSystem::OpenNewFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return nullptr;
  Handle file(CreateNew(place->system_path));
  if (!file.ok()) {
    FailErrno(path, static_cast<int>(GetLastError()));
    return nullptr;
  }
  return std::make_unique<OpenFile>(file.release(), path);
}

bool OsFileSystem::SyncFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return false;
  // FlushFileBuffers needs write access; the file is not changed.
  Handle file(CreateFileW(place->system_path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok() || !FlushFileBuffers(file.get())) return FailErrno(path, static_cast<int>(GetLastError()));
  return true;
}

bool OsFileSystem::RemoveFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return false;
  DWORD error = 0;
  return RetryWhileHeld([&] { return DeleteFileW(place->system_path.c_str()) != 0; }, place->system_path,
                        error) ||
         FailErrno(path, static_cast<int>(error));
}

bool OsFileSystem::RenameFile(const std::string& from, const std::string& to) {
  if (Kind(from) != EntryKind::kFile) return Fail(from, "not an ordinary file");
  const std::optional<Place> source = Locate(from);
  const std::optional<Place> target = Locate(to);
  if (!source || !target) return false;
  if (Kind(to) == EntryKind::kLink || Kind(to) == EntryKind::kFolder) return Fail(to, "not an ordinary file");
  DWORD error = 0;
  const bool moved = RetryWhileHeld(
      [&] {
        return MoveFileExW(source->system_path.c_str(), target->system_path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      },
      target->system_path, error);
  return moved || FailErrno(to, static_cast<int>(error));
}

bool OsFileSystem::LinkFile(const std::string& existing, const std::string& new_name) {
  if (Kind(existing) != EntryKind::kFile) return Fail(existing, "not an ordinary file");
  const std::optional<Place> source = Locate(existing);
  const std::optional<Place> target = Locate(new_name);
  if (!source || !target) return false;
  // Fails where the volume has no hard links (FAT, some shares): callers then copy.
  return CreateHardLinkW(target->system_path.c_str(), source->system_path.c_str(), nullptr) != 0 ||
         FailErrno(new_name, static_cast<int>(GetLastError()));
}

bool OsFileSystem::SyncFolder(const std::string& path) {
  ClearError();
  // Windows cannot sync a folder's names; renames are written through instead.  The folder
  // is still checked, as the POSIX build opens it.
  const std::string clean = NormalPath(path);
  if (folders_) {
    if (const std::optional<std::string> relative = folders_->Relative(clean)) {
      std::string error;
      return folders_->Reach(*relative, error) || Fail(path, error);
    }
  }
  const DWORD attributes = GetFileAttributesW(SystemPath(clean).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailErrno(path, static_cast<int>(GetLastError()));
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || Fail(path, "Not a directory");
}

std::unique_ptr<FileLock> OsFileSystem::LockFile(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return nullptr;
  Handle file(CreateFileW(place->system_path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) {
    FailErrno(path, static_cast<int>(GetLastError()));
    return nullptr;
  }
  OVERLAPPED whole{};
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    FailErrno(path, static_cast<int>(GetLastError()));
    return nullptr;
  }
  return std::make_unique<LockedFile>(file.release());
}

bool OsFileSystem::Confine(const std::string& root_folder) {
  ClearError();
  folders_.reset();
  if (root_folder.empty()) return true;
  const std::string root = NormalPath(root_folder);
  // The root itself may be reached through links (the user's choice); it is held open like
  // the folders below it.
  const HANDLE handle =
      CreateFileW(SystemPath(root).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailErrno(root_folder, static_cast<int>(GetLastError()));
  if (!IsFolderHandle(handle)) {
    CloseHandle(handle);
    return Fail(root_folder, "Not a directory");
  }
  folders_ = std::make_unique<FolderHandles>(root, handle);
  return true;
}

void OsFileSystem::ReleaseFolders() {
  if (folders_) folders_->ReleaseBelowRoot();
}

}  // namespace platform
