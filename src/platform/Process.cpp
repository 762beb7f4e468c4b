#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

std::string ReadExecutablePath() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

// Read once: the run asks for the folder and the name several times, and each readlink of
// /proc costs tens of microseconds.  The executable's path does not change while it runs.
std::string ExecutablePath() {
  static const std::string path = ReadExecutablePath();
  return path;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string() : current.string();
}

StreamRead ReadStandardInput(std::size_t limit_bytes, const std::function<void()>& waiting) {
  struct stat info {};
  const bool ordinary = fstat(0, &info) == 0 && S_ISREG(info.st_mode);
  // A file given with "<" is read from where the descriptor stands, so its size is a hint only.
  return ReadToEnd(0, ordinary, ordinary ? static_cast<std::size_t>(info.st_size) : 0, limit_bytes, waiting);
}

namespace {
bool standard_output_closed = false;
}  // namespace

void EnsureStandardDescriptors() {
  // One look at the three: poll marks a closed descriptor POLLNVAL, and with no events asked
  // and no wait it returns at once.  Should it fail, each is asked in turn.
  std::array<pollfd, 3> polled{{{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
  const bool answered = poll(polled.data(), polled.size(), 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool is_open =
        answered ? (polled[static_cast<std::size_t>(fd)].revents & POLLNVAL) == 0 : fcntl(fd, F_GETFD) != -1;
    if (is_open) continue;
    if (fd == STDOUT_FILENO) standard_output_closed = true;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open takes the lowest free number, which is fd itself while it is closed.
    if (opened >= 0 && opened != fd) close(opened);
  }
}

bool StandardOutputWasClosed() { return standard_output_closed; }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
