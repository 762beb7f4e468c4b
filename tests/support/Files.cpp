#include "support/Files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

extern char** environ;

namespace test::support {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
    if (out != nullptr) out->append(chunk.data(), got);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* stderr_text) {
  char error_path[] = "/tmp/slstderr.XXXXXX";
  const int error_fd = mkstemp(error_path);
  if (error_fd < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(error_fd);
  int status = -1;
  if (spawned == 0) waitpid(pid, &status, 0);
  if (stderr_text != nullptr) {
    const std::vector<std::uint8_t> text = ReadBytes(error_path);
    stderr_text->assign(text.begin(), text.end());
  }
  unlink(error_path);
  if (spawned != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CopyProgramTo(const std::string& folder) {
  // The message catalogues are there when the build had msgfmt.
  return RunCommand("cp -r '" SL_BIN_DIR "/surveyline' '" SL_BIN_DIR "/NewData' '" + folder +
                    "' && { [ ! -d '" SL_BIN_DIR "/locale' ] || cp -r '" SL_BIN_DIR "/locale' '" + folder +
                    "'; }") == 0;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool HaveTool(const std::string& program) {
  return RunCommand("command -v " + program + " >/dev/null 2>&1") == 0;
}

std::string Leftovers(const std::string& work_folder) {
  static const std::set<std::string> kExpected = {"kobrant.shp", "kobrant.shx", "kobrant.dbf",
                                                  "kobrant.prj", "kobrant.cpg", "Temp"};
  // Walked here rather than by a shell: sweeps call this once per case.
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(work_folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    names.insert(it->path().lexically_relative(work_folder).string());
  }
  std::string unexpected;
  for (const std::string& name : names) {
    if (kExpected.count(name) == 0) unexpected += name + "\n";
  }
  return unexpected;
}

}  // namespace test::support
