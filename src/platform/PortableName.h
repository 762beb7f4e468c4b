#pragma once
// Whether a name can be a file or folder name on every platform the program runs on, so a
// work folder made on Linux can be copied to Windows and one made on Windows means the same
// there: Windows refuses some characters, takes some names for devices, and drops trailing
// dots and blanks (so "a." would be the folder "a").

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The longest name NTFS holds, in UTF-16 code units.
inline constexpr std::size_t kMaxNtfsNameUnits = 255;

// What keeps name (UTF-8) from being one folder or file name on Windows, in plain words
// ("holds \":\", which Windows does not allow in a name"), or nullopt.  Checked: the
// characters : * ? " < > | and control characters; the device names CON, PRN, AUX, NUL,
// COM1-COM9 and LPT1-LPT9 (with superscript 1-3 too), in any letter case, alone or with any
// extension; a trailing dot or blank; a UTF-16 length beyond kMaxNtfsNameUnits.
std::optional<std::string> WindowsNameProblem(std::string_view name);

// The UTF-16 length of UTF-8 text (an invalid byte counts as one unit, as its U+FFFD would).
std::size_t Utf16Units(std::string_view utf8);

}  // namespace platform
