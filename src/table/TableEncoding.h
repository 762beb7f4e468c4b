#pragma once
// Which code page a table's text is in: the name in the layer's .cpg file when it names a
// known code page, else the language-driver byte of the table header (byte 29) when it
// names one, else code page 932, the system's own (and what it writes).  The names and
// bytes taken are those GDAL and NetTopologySuite take; an unknown one is reported as a
// warning and passed over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace table {

// The code page of a table that says nothing of its own.
inline constexpr std::string_view kDefaultCodePage = "CP932";

// The converter's name of the code page a .cpg file's text names ("UTF-8", "CP1251",
// "ISO-8859-1", ...): its first line, blanks and letter case aside; nothing for a name
// not in the table.
std::optional<std::string> CodePageFromCpg(std::string_view cpg_text);

// The converter's name of the code page of a dBASE language-driver identifier; nothing for
// 0 (not set) and for an identifier not in the table.
std::optional<std::string> CodePageFromLanguageDriver(std::uint8_t id);

// The first line of a .cpg file's text as it may be shown in a message: at most 40
// characters, anything but printable ASCII as "?".
std::string ShowableCpgName(std::string_view cpg_text);

}  // namespace table
