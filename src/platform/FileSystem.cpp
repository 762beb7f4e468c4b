#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

// Files at least this large are read into an anonymous mapping whose pages a parser
// can release as it goes (FileBuffer::ReleaseBefore).
constexpr std::size_t kMappedReadThresholdBytes = std::size_t{1} << 20;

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
  // Closes now and reports whether the close itself succeeded (it can report a
  // delayed write error).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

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

mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

FileSystem*& Installed() {
  static OsFileSystem os;
  static FileSystem* installed = &os;
  return installed;
}

}  // namespace

bool OsFileSystem::FileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool OsFileSystem::FolderExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OsFileSystem::CreateFolder(const std::string& path) {
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool OsFileSystem::IsReadOnly(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

bool OsFileSystem::RemoveFile(const std::string& path) {
  return !path.empty() && unlink(path.c_str()) == 0;
}

bool OsFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && FileExists(from) && rename(from.c_str(), to.c_str()) == 0;
}

bool OsFileSystem::CopyFile(const std::string& from, const std::string& to) {
  std::optional<FileBuffer> bytes = ReadFile(from);
  if (!bytes || to.empty()) return false;
  std::vector<char> temp_name(to.begin(), to.end());
  for (const char c : std::string_view(".XXXXXX")) temp_name.push_back(c);
  temp_name.push_back('\0');
  FileDescriptor temp(mkostemp(temp_name.data(), O_CLOEXEC));
  if (!temp.ok()) return false;
  const bool written = fchmod(temp.get(), NewFileMode()) == 0 && WriteFully(temp.get(), bytes->Bytes());
  if (!temp.Close() || !written || rename(temp_name.data(), to.c_str()) != 0) {
    unlink(temp_name.data());
    return false;
  }
  return true;
}

std::optional<FileBuffer> OsFileSystem::ReadFile(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file.ok() || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size < kMappedReadThresholdBytes) {
    std::vector<std::uint8_t> bytes(size);
    const std::int64_t got = ReadFully(file.get(), bytes.data(), size);
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));  // the file may have shrunk meanwhile
    return FileBuffer(std::move(bytes));
  }
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  auto* data = static_cast<std::uint8_t*>(mapping);
  FileBuffer buffer(data, size, size);
  const std::int64_t got = ReadFully(file.get(), data, size);
  if (got < 0) return std::nullopt;
  buffer.ShrinkTo(static_cast<std::size_t>(got));  // the file may have shrunk meanwhile
  return buffer;
}

bool OsFileSystem::WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.ok()) return false;
  const bool written = WriteFully(file.get(), bytes);
  return file.Close() && written;
}

FileSystem& Files() { return *Installed(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(Installed()) {
  Installed() = &replacement;
}

ScopedFileSystem::~ScopedFileSystem() { Installed() = previous_; }

}  // namespace platform
