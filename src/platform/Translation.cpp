#include "platform/Translation.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/FileSystem.h"
#include "platform/MoCatalogue.h"
#include "platform/PathText.h"
#ifdef _WIN32
#include <windows.h>
#endif

// The catalogue is read here on every system rather than through gettext: the program is
// linked statically, and a static C library's setlocale and gettext would need the locale
// files of the very C library version it was linked with.
namespace platform {
namespace {

// The locale folder beside the program, or empty when there is none.  Through Files(), which
// takes a folder name in UTF-8 on every system.
std::string CatalogueFolder(const std::string& executable_folder) {
  if (executable_folder.empty()) return {};
  for (const char* relative : {"/locale", "/../share/locale"}) {
    // Lexically normal: Windows takes a "\\?\" path's ".." as a name.
    std::string folder = NormalPath(executable_folder + relative);
    if (Files().FolderExists(folder)) return folder;
  }
  return {};
}

std::unique_ptr<MoCatalogue>& Catalogue() {
  static std::unique_ptr<MoCatalogue> catalogue;
  return catalogue;
}

// The language asked for, as gettext reads it: "ja_JP.UTF-8" gives "ja_JP"; "" for English.
std::string AskedLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string language(value);
    language = language.substr(0, language.find_first_of(".@"));
    return language == "C" || language == "POSIX" ? std::string() : language;
  }
#ifdef _WIN32
  // The Windows user interface language, "ja-JP" written as "ja_JP".
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) >
      0) {
    std::string language;
    for (const wchar_t* c = name; *c != L'\0' && *c < 0x80; ++c)
      language.push_back(*c == L'-' ? '_' : static_cast<char>(*c));
    return language;
  }
#endif
  return {};
}

// The C library's words for the errors a file, folder or stream operation can meet, marked
// for the catalogue: strerror gives them in English only, as no locale is loaded.
[[maybe_unused]] constexpr const char* kSystemErrorTexts[] = {
    N_("Operation not permitted"),
    N_("No such file or directory"),
    N_("Interrupted system call"),
    N_("Input/output error"),
    N_("No such device or address"),
    N_("Bad file descriptor"),
    N_("Resource temporarily unavailable"),
    N_("Cannot allocate memory"),
    N_("Permission denied"),
    N_("Device or resource busy"),
    N_("File exists"),
    N_("Invalid cross-device link"),
    N_("No such device"),
    N_("Not a directory"),
    N_("Is a directory"),
    N_("Invalid argument"),
    N_("Too many open files in system"),
    N_("Too many open files"),
    N_("Text file busy"),
    N_("File too large"),
    N_("No space left on device"),
    N_("Read-only file system"),
    N_("Too many links"),
    N_("Broken pipe"),
    N_("File name too long"),
    N_("Function not implemented"),
    N_("Directory not empty"),
    N_("Too many levels of symbolic links"),
    N_("Operation not supported"),
    N_("Stale file handle"),
    N_("Disk quota exceeded"),
};

}  // namespace

void StartTranslation(const std::string& executable_folder) {
  Catalogue().reset();
  // The texts are written in English: for English no catalogue is looked for at all.
  const std::string language = AskedLanguage();
  if (language.empty() || language == "en" || language.starts_with("en_")) return;
  const std::string folder = CatalogueFolder(executable_folder);
  if (folder.empty()) return;
  // "ja_JP" first, then "ja", as gettext looks them up.
  for (const std::string& candidate : {language, language.substr(0, language.find('_'))}) {
    std::string path = folder;
    path.append("/").append(candidate).append("/LC_MESSAGES/").append(kTextDomain).append(".mo");
    const std::optional<FileBuffer> bytes = Files().ReadFile(path);
    if (!bytes) continue;
    if (auto catalogue = MoCatalogue::Parse(bytes->Bytes())) {
      Catalogue() = std::make_unique<MoCatalogue>(std::move(*catalogue));
      return;
    }
  }
}

const char* Tr(const char* text) {
  if (const auto& catalogue = Catalogue()) {
    if (const char* translation = catalogue->Find(text)) return translation;
  }
  return text;
}

const char* SystemErrorText(int error) { return Tr(std::strerror(error)); }

}  // namespace platform
