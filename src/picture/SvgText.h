#pragma once
// Text and numbers as an SVG file holds them: XML-escaped UTF-8 and short decimal forms.

#include <string>
#include <string_view>

namespace picture {

// Appends text for an XML attribute or element: &, <, >, " escaped; characters XML 1.0 does
// not allow (controls) and invalid UTF-8 bytes become U+FFFD.
void AppendXmlText(std::string& out, std::string_view utf8);
// Appends a number with at most `decimals` decimals, trailing zeros dropped ("12.5", "-3").
void AppendNumber(std::string& out, double value, int decimals);
// Appends an integer.
void AppendInteger(std::string& out, long long value);

}  // namespace picture
