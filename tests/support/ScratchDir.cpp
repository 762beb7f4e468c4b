#include "support/ScratchDir.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace test::support {

ScratchDir::ScratchDir() {
#ifdef _WIN32
  // No mkdtemp: a fresh name from the process id, a counter and the clock, created only
  // when free.
  static unsigned counter = 0;
  // TMPDIR first, as on POSIX (tools/windows-test.sh points it at a folder whose path holds
  // no "Temp", a name the tests look for in messages); else the system's temp folder.
  const wchar_t* tmpdir = _wgetenv(L"TMPDIR");
  const std::filesystem::path base = tmpdir != nullptr && *tmpdir != L'\0'
                                         ? std::filesystem::path(tmpdir)
                                         : std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("sltest." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++) + "." +
                std::to_string(GetTickCount64() % 100000));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error) && !error) {
      const std::u8string name = candidate.generic_u8string();
      path_.assign(name.begin(), name.end());
      return;
    }
  }
  throw std::runtime_error("cannot create scratch folder");
#else
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sltest.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create scratch folder");
  path_ = name.data();
#endif
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Restore write permission first so read-only fixtures can be removed.
  const std::filesystem::path folder(std::u8string(path_.begin(), path_.end()));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace test::support
