#include "support/Files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "platform/FileSystem.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace test::support {

std::filesystem::path NativePath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(NativePath(path), error).type() !=
             std::filesystem::file_type::not_found &&
         !error;
}

bool SameFile(const std::string& a, const std::string& b) {
  platform::OsFileSystem files;
  const std::optional<platform::FileIdentity> first = files.Identity(a);
  return first && first == files.Identity(b);
}

#ifdef _WIN32
// Windows has no POSIX shell: a shell command fails (tests that need one are left out of
// the Windows build, and tools are not found, so tests that need them skip).
int RunCommand(const std::string& /*command*/, std::string* /*out*/) { return -1; }

namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = NativePath(utf8).u16string();
  return std::wstring(text.begin(), text.end());
}

// One argument quoted for the Windows command-line rules (the reverse of their split).
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// A file the child writes one of its standard streams to, inheritable; removed when it goes.
class CaptureFile {
 public:
  explicit CaptureFile(const char* stream) {
    static unsigned counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("sl" + std::string(stream) + "." + std::to_string(GetCurrentProcessId()) + "." +
             std::to_string(counter++) + ".txt");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~CaptureFile() {
    Close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }
  void Close() {
    if (ok()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  std::string Text() const {
    const std::u8string name = path_.generic_u8string();
    const std::vector<std::uint8_t> text = ReadBytes(std::string(name.begin(), name.end()));
    return {text.begin(), text.end()};
  }

 private:
  std::filesystem::path path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* stderr_text,
               std::string* stdout_text) {
  std::string executable = program;
  if (!std::filesystem::exists(NativePath(executable)) &&
      std::filesystem::exists(NativePath(executable + ".exe")))
    executable += ".exe";
  std::wstring command_line = Quoted(Wide(executable));
  for (const std::string& arg : args) command_line += L" " + Quoted(Wide(arg));
  CaptureFile error_file("stderr");
  CaptureFile output_file("stdout");
  if (!error_file.ok() || !output_file.ok()) return -1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = stdout_text != nullptr ? output_file.handle() : GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = error_file.handle();
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(Wide(executable).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  error_file.Close();
  output_file.Close();
  DWORD status = static_cast<DWORD>(-1);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (stderr_text != nullptr) *stderr_text = error_file.Text();
  if (stdout_text != nullptr) *stdout_text = output_file.Text();
  return started ? static_cast<int>(status) : -1;
}

bool CopyProgramTo(const std::string& folder) {
  std::error_code error;
  std::filesystem::copy_file(SL_BIN_DIR "/surveyline.exe", NativePath(folder) / "surveyline.exe", error);
  if (error) return false;
  std::filesystem::copy(SL_BIN_DIR "/NewData", NativePath(folder) / "NewData",
                        std::filesystem::copy_options::recursive, error);
  return !error;
}

bool HaveTool(const std::string& /*program*/) { return false; }
#else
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

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* stderr_text,
               std::string* stdout_text) {
  char error_path[] = "/tmp/slstderr.XXXXXX";
  const int error_fd = mkstemp(error_path);
  if (error_fd < 0) return -1;
  char output_path[] = "/tmp/slstdout.XXXXXX";
  const int output_fd = stdout_text != nullptr ? mkstemp(output_path) : -1;
  if (stdout_text != nullptr && output_fd < 0) {
    close(error_fd);
    unlink(error_path);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
  if (output_fd >= 0) posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(error_fd);
  if (output_fd >= 0) close(output_fd);
  int status = -1;
  if (spawned == 0) waitpid(pid, &status, 0);
  if (stderr_text != nullptr) {
    const std::vector<std::uint8_t> text = ReadBytes(error_path);
    stderr_text->assign(text.begin(), text.end());
  }
  unlink(error_path);
  if (output_fd >= 0) {
    const std::vector<std::uint8_t> text = ReadBytes(output_path);
    stdout_text->assign(text.begin(), text.end());
    unlink(output_path);
  }
  if (spawned != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CopyProgramTo(const std::string& folder) {
  // The message catalogues are there when the build had msgfmt.
  return RunCommand("cp -r '" SL_BIN_DIR "/surveyline' '" SL_BIN_DIR "/NewData' '" + folder +
                    "' && { [ ! -d '" SL_BIN_DIR "/locale' ] || cp -r '" SL_BIN_DIR "/locale' '" + folder +
                    "'; }") == 0;
}

bool HaveTool(const std::string& program) {
  return RunCommand("command -v " + program + " >/dev/null 2>&1") == 0;
}
#endif

bool CopyTree(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy(NativePath(from), NativePath(to), std::filesystem::copy_options::recursive, error);
  return !error;
}

bool RemoveTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(NativePath(path), error);
  return !error && !Exists(path);
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FolderListing(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(NativePath(folder), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::u8string name = it->path().filename().u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

std::string Leftovers(const std::string& work_folder) {
  static const std::set<std::string> kExpected = {"kobrant.shp", "kobrant.shx", "kobrant.dbf",
                                                  "kobrant.prj", "kobrant.cpg", "Temp"};
  // Walked here rather than by a shell: sweeps call this once per case.
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(NativePath(work_folder), error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::u8string name = it->path().lexically_relative(NativePath(work_folder)).generic_u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  std::string unexpected;
  for (const std::string& name : names) {
    if (kExpected.count(name) == 0) unexpected += name + "\n";
  }
  return unexpected;
}

}  // namespace test::support
