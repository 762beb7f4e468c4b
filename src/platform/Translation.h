#pragma once
// The language of the program's messages: the English written in the code, or its
// translation from the catalogue (a gettext .mo file of the text domain "surveyline") of
// the language the locale's variables ask for.  Only the message language follows them: the
// C library's locale is never loaded, so numbers keep "." as decimal point under every locale.

#include <string>

namespace platform {

// The text domain of every catalogue: LANG/LC_MESSAGES/surveyline.mo below a locale folder.
inline constexpr const char* kTextDomain = "surveyline";

// Chooses the language from the environment (LC_ALL, LC_MESSAGES, LANG, as gettext does; on
// Windows, else the user interface language) and reads its catalogue (MoCatalogue) from the
// program's folder: folder/locale (the build tree, a copied program folder), else
// folder/../share/locale (an installed prefix).  Called once at the start of the process,
// before any thread starts; until then, and in a process that never calls it, Tr gives the
// English text.  A language without a catalogue reads nothing.
void StartTranslation(const std::string& executable_folder);

// text in the chosen language, or text itself when the catalogue lacks it.  The result
// lives as long as the process.  Safe from any thread.
const char* Tr(const char* text);

// The system's words for an errno value (strerror), in the message language.
const char* SystemErrorText(int error);

// Marks a text for the catalogue where it is translated later, through Tr (a table of texts).
constexpr const char* N_(const char* text) { return text; }

}  // namespace platform
