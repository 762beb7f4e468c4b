#pragma once
// The language of the program's messages: the English written in the code, or its
// translation from the catalogue (a gettext .mo file of the text domain "surveyline") of
// the language the locale asks for.  Only the message language and the character type
// follow the locale: numbers keep "." as decimal point under every locale.

#include <string>

namespace platform {

// The text domain of every catalogue: LANG/LC_MESSAGES/surveyline.mo below a locale folder.
inline constexpr const char* kTextDomain = "surveyline";

// Chooses the language from the environment (LC_ALL, LC_MESSAGES, LANG) and finds the
// catalogues from the program's folder: folder/locale (the build tree, a copied program
// folder), else folder/../share/locale (an installed prefix).  Called once at the start of
// the process; until then, and in a process that never calls it, Tr gives the English text.
// Where gettext does the work, the locale itself is looked up on the first Tr or
// SystemErrorText (EnsureTranslation), so a run that shows nothing never pays for it.
void StartTranslation(const std::string& executable_folder);
// Looks the locale up now if StartTranslation asked for it and nothing has yet; every user of
// the message locale (Tr, SystemErrorText) calls it first.  Safe from any thread.
void EnsureTranslation();

// text in the chosen language, or text itself when the catalogue lacks it.  The result
// lives as long as the process.  Where the system has no gettext (libintl), the catalogue
// is read by MoCatalogue instead.
const char* Tr(const char* text);

// The system's words for an errno value (strerror), in the message language.
const char* SystemErrorText(int error);

// Marks a text for the catalogue where it is translated later, through Tr (a table of texts).
constexpr const char* N_(const char* text) { return text; }

}  // namespace platform
