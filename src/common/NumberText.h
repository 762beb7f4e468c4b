#pragma once
// Number text: how the system turns numbers into text and back, whatever the locale
// ("." is always the decimal point).

#include <string>
#include <string_view>

namespace numtext {

// Writes value with a fixed pattern: "0" or "0." followed by n zeros ("0.000").
// Rounds to the pattern's decimals, halves away from zero, on the value's decimal form at
// 15 significant digits (1.005 with "0.00" gives "1.01", 2.5 with "0" gives "3").
// At least one digit before the point, no grouping, "-" for a negative result.
std::string FormatFixed(double value, int decimals);
// The number FormatFixed's text reads back as (ReadNumber(FormatFixed(value, decimals)),
// bit for bit), without writing the text: how a stored number is rounded to its field.
double RoundFixed(double value, int decimals);
// FormatFixed with the decimals of a pattern text such as "0.000".
std::string FormatPattern(double value, std::string_view pattern);

// Writes value without a pattern: rounded to 15 significant digits, no trailing zeros
// and no trailing point, "0" before the point below 1, plain digits for whole numbers
// below 10^15.
std::string FormatGeneral(double value);

// Reads text as a number: blanks, tabs and line feeds are skipped wherever they occur;
// optional sign, digits with at most one ".", optional exponent (E or D, either case);
// "&H"/"&O" read a hexadecimal or octal integer; reading stops at the first character that
// does not fit, and text with no leading number gives 0.
double ReadNumber(std::string_view text);

// True for a whole decimal number: optional sign, digits with at most one ".", optional
// exponent (E or e, optional sign, digits).  NaN, infinity, "&H.." and the like are not.
// The form the user's coordinates, in a command line or a SIMA file, must take.
bool IsDecimalNumber(std::string_view text);

}  // namespace numtext
