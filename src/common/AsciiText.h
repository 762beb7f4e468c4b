// ASCII letter case and classes, the same under every locale: names in files and formats
// (code pages, field names, .prj keywords) are ASCII, and the run sets LC_CTYPE from the
// user's locale, under which <cctype> may treat bytes above 0x7F as letters or blanks.
#pragma once

namespace ascii {

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace ascii
