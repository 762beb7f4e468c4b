#include "platform/Translation.h"

#include <clocale>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/PathText.h"

// SURVEYLINE_WITHOUT_LIBINTL builds the catalogue reader where libintl exists too, to test it.
#if __has_include(<libintl.h>) && !defined(SURVEYLINE_WITHOUT_LIBINTL)
#include <libintl.h>

#include <atomic>
#include <mutex>
#define SURVEYLINE_HAVE_LIBINTL 1
#else
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/MoCatalogue.h"
#ifdef _WIN32
#include <windows.h>
#endif
#endif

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

#ifdef SURVEYLINE_HAVE_LIBINTL

// The locale is looked up and the catalogue bound on the first message or system error text,
// not at the start: setlocale alone costs a run that shows nothing about half a millisecond.
// The catalogue folder is found at the start all the same, before the run confines its file
// system to the data folder.
struct PendingStart {
  std::mutex mutex;
  std::atomic<bool> pending{false};
  std::string catalogue_folder;
};

PendingStart& Pending() {
  static PendingStart pending;
  return pending;
}

std::atomic<bool> g_started{false};

}  // namespace

void StartTranslation(const std::string& executable_folder) {
  std::string folder = CatalogueFolder(executable_folder);
  PendingStart& pending = Pending();
  const std::lock_guard<std::mutex> lock(pending.mutex);
  pending.catalogue_folder = std::move(folder);
  pending.pending.store(true, std::memory_order_release);
}

void EnsureTranslation() {
  PendingStart& pending = Pending();
  if (!pending.pending.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(pending.mutex);
  if (!pending.pending.load(std::memory_order_relaxed)) return;
  // Not LC_NUMERIC nor LC_ALL: printf's %f and strtod keep "." as decimal point.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  if (!pending.catalogue_folder.empty()) bindtextdomain(kTextDomain, pending.catalogue_folder.c_str());
  // Every message is written as UTF-8, whatever character set the locale names.
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  g_started = true;
  pending.pending.store(false, std::memory_order_release);
}

const char* Tr(const char* text) {
  EnsureTranslation();
  return g_started ? dgettext(kTextDomain, text) : text;
}

#else  // no libintl: the catalogue is read here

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

}  // namespace

void StartTranslation(const std::string& executable_folder) {
  std::setlocale(LC_CTYPE, "");
  Catalogue().reset();
  const std::string folder = CatalogueFolder(executable_folder);
  const std::string language = AskedLanguage();
  if (folder.empty() || language.empty()) return;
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

void EnsureTranslation() {}  // the catalogue was read at the start

const char* Tr(const char* text) {
  if (const auto& catalogue = Catalogue()) {
    if (const char* translation = catalogue->Find(text)) return translation;
  }
  return text;
}

#endif

const char* SystemErrorText(int error) {
  EnsureTranslation();
  return std::strerror(error);
}

}  // namespace platform
