#pragma once
// Text from outside (a field, a name, a token) as a message may show it: in double quotes,
// at most kShownCharacters characters, control characters and bytes that are no UTF-8
// written as escapes, so that an escape sequence in a name never reaches the terminal and a
// 50 MB field is not echoed whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace basMain {

// The most characters of one field a message shows; a longer one is cut with "..." and its
// length in bytes.
inline constexpr std::size_t kShownCharacters = 80;

// "\"text\"", escaped and cut as above: "\t", "\r", "\n", "\x1B", "\u200B"-style escapes
// for invisible characters (C0 and C1 controls, DEL, the byte-order mark), "\xFF" for a
// byte that starts no UTF-8 character.
// quote: the quotation mark around it.  Quotes and backslashes inside are shown as they are.
std::string ShownText(std::string_view text, char quote = '"');

}  // namespace basMain
