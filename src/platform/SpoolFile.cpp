// The spool file on POSIX; windows/SpoolFileWindows.cpp is its Windows counterpart.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Spool.h"
#include "platform/Translation.h"

namespace platform {
namespace {

std::string SpoolFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? std::string(folder) : std::string("/tmp");
}

// Only the owner may read what the run spools: the report holds its users' survey.
constexpr mode_t kOwnerOnly = 0600;

}  // namespace

SpoolCreation Spool::Create() {
  const std::string folder = SpoolFolder();
#ifdef O_TMPFILE
  // A file that never has a name: nothing can open it, nothing is left behind.
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnly);
  if (fd >= 0) return {Spool(fd), {}};
#endif
  // File systems without O_TMPFILE: a fresh name, removed at once.
  std::string name = folder + "/surveyline-spool.XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) {
    const int error = errno;
    return {std::nullopt, Status::InFile(folder, SystemErrorText(error))};
  }
  if (unlink(name.c_str()) != 0) {
    const int error = errno;
    SpoolCreation failed{std::nullopt, Status::InFile(name, SystemErrorText(error))};
    close(named);
    return failed;
  }
  return {Spool(named), {}};
}

bool Spool::Fail(int error) {
  last_error_ = Status::Failure(SystemErrorText(error));
  return false;
}

void Spool::CloseDescriptor(int fd) { close(fd); }

bool Spool::Write(std::span<const std::uint8_t> bytes) {
  ClearError();
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(written < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool Spool::Rewind() {
  ClearError();
  return lseek(fd_, 0, SEEK_SET) == 0 || Fail(errno);
}

std::size_t Spool::Read(std::span<std::uint8_t> out) {
  ClearError();
  for (;;) {
    const ssize_t got = read(fd_, out.data(), out.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    Fail(errno);
    return 0;
  }
}

}  // namespace platform
