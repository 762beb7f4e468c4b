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

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// A file the child reads or writes one of its standard streams from or to, inheritable;
// removed when it goes.
class StreamFile {
 public:
  // Standard error or output: a fresh file to write.
  explicit StreamFile(const char* stream) : path_(FreshPath(stream)) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // Standard input: text, or (when text is null) the file at path, opened to read.
  StreamFile(const std::string* text, const std::string& path) {
    if (text != nullptr) {
      path_ = FreshPath("stdin");
      const std::u8string name = path_.generic_u8string();
      WriteBytes(std::string(name.begin(), name.end()),
                 std::vector<std::uint8_t>(text->begin(), text->end()));
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = CreateFileW(text != nullptr ? path_.c_str() : NativePath(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~StreamFile() {
    Close();
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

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
  static std::filesystem::path FreshPath(const char* stream) {
    static unsigned counter = 0;
    return std::filesystem::temp_directory_path() /
           ("sl" + std::string(stream) + "." + std::to_string(GetCurrentProcessId()) + "." +
            std::to_string(counter++) + ".txt");
  }

  std::filesystem::path path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// This process's environment with the setting's variables removed, then set, as the block
// CreateProcessW takes: "NAME=VALUE" strings sorted by name without regard to case (as
// Windows keeps them), each ended by a null, the block by another.  Names are compared
// without regard to case, as Windows does.
std::wstring ChildEnvironment(const ProgramSetting& setting) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;  // name, whole entry
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // A name may begin with '=' (the current folder of each drive: "=C:=C:\...").
    const std::wstring name = text.substr(0, text.find(L'=', 1));
    const auto named = [&name](const std::string& other) { return SameName(Wide(other), name); };
    const auto set_here = [&name](const auto& pair) { return SameName(Wide(pair.first), name); };
    if (std::none_of(setting.unset.begin(), setting.unset.end(), named) &&
        std::none_of(setting.set.begin(), setting.set.end(), set_here))
      entries.emplace_back(name, text);
  }
  if (block != nullptr) FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : setting.set) entries.emplace_back(Wide(name), Wide(name + "=" + value));
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return CompareStringOrdinal(a.first.c_str(), static_cast<int>(a.first.size()), b.first.c_str(),
                                static_cast<int>(b.first.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring joined;
  for (const auto& entry : entries) joined += entry.second + L'\0';
  if (joined.empty()) joined += L'\0';
  return joined + L'\0';
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* stderr_text,
               std::string* stdout_text, const ProgramSetting& setting) {
  std::string executable = program;
  if (!std::filesystem::exists(NativePath(executable)) &&
      std::filesystem::exists(NativePath(executable + ".exe")))
    executable += ".exe";
  // Absolute, so that a relative name means this program's folder, not setting.folder.
  const std::wstring path = std::filesystem::absolute(NativePath(executable)).wstring();
  std::wstring command_line = Quoted(Wide(executable));
  for (const std::string& arg : args) command_line += L" " + Quoted(Wide(arg));
  StreamFile error_file("stderr");
  StreamFile output_file("stdout");
  if (!error_file.ok() || !output_file.ok()) return -1;
  std::optional<StreamFile> input_file;
  if (setting.input_text || setting.input_file) {
    input_file.emplace(setting.input_text ? &*setting.input_text : nullptr, setting.input_file.value_or(""));
    if (!input_file->ok()) return -1;
  }
  std::wstring environment = ChildEnvironment(setting);
  std::wstring folder = Wide(setting.folder);
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_file ? input_file->handle() : GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = stdout_text != nullptr ? output_file.handle() : GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = error_file.handle();
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  error_file.Close();
  output_file.Close();
  if (input_file) input_file->Close();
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

bool HardLink(const std::string& existing, const std::string& new_name) {
  return CreateHardLinkW(NativePath(new_name).c_str(), NativePath(existing).c_str(), nullptr) != 0;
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

namespace {

// The environment of this process with the setting's variables removed, then set.
std::vector<std::string> ChildEnvironment(const ProgramSetting& setting) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const auto named = [&name](const std::string& other) { return other == name; };
    const auto set_here = [&name](const auto& pair) { return pair.first == name; };
    if (std::none_of(setting.unset.begin(), setting.unset.end(), named) &&
        std::none_of(setting.set.begin(), setting.set.end(), set_here))
      entries.push_back(text);
  }
  for (const auto& [name, value] : setting.set) entries.push_back(name + "=" + value);
  return entries;
}

// A file in /tmp that holds text, removed when it goes.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    char path[] = "/tmp/slstdin.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    path_ = path;
    ok_ = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok_ = close(fd) == 0 && ok_;
  }
  ~TextFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* stderr_text,
               std::string* stdout_text, const ProgramSetting& setting) {
  std::optional<TextFile> input_text;
  if (setting.input_text) {
    input_text.emplace(*setting.input_text);
    if (!input_text->ok()) return -1;
  }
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
  // Opened before the change of folder, so a relative input file is this program's.
  const std::string input = input_text ? input_text->path() : setting.input_file.value_or("");
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  if (!setting.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, setting.folder.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(setting);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The program's path is taken as it is: from this program's folder, even after the change.
  const std::string path =
      program.starts_with("/") ? program : (std::filesystem::current_path() / program).string();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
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

bool HardLink(const std::string& existing, const std::string& new_name) {
  return link(existing.c_str(), new_name.c_str()) == 0;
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

namespace {

// Every name below folder, relative to it with "/" between parts.
std::set<std::string> TreeNames(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(NativePath(folder), error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::u8string name = it->path().lexically_relative(NativePath(folder)).generic_u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  return names;
}

}  // namespace

std::string TreeListing(const std::string& folder) {
  std::string listing;
  for (const std::string& name : TreeNames(folder)) listing += name + "\n";
  return listing;
}

std::string Leftovers(const std::string& work_folder) {
  static const std::set<std::string> kExpected = {"kobrant.shp", "kobrant.shx", "kobrant.dbf",
                                                  "kobrant.prj", "kobrant.cpg", "Temp"};
  // Walked here rather than by a shell: sweeps call this once per case.
  std::string unexpected;
  for (const std::string& name : TreeNames(work_folder)) {
    if (kExpected.count(name) == 0) unexpected += name + "\n";
  }
  return unexpected;
}

}  // namespace test::support
