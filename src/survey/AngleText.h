#pragma once
// Reads a latitude or longitude as surveyors write it: decimal degrees (35.3986548609);
// degrees, minutes and seconds with marks (35°23'55.1575", 35°23′55.1575″,
// 35度23分55.1575秒, 35d23m55.1575s) or colons (35:23:55.1575); or packed sexagesimal,
// degrees * 10000 + minutes * 100 + seconds (352355.1575), recognised only by the length of
// its whole part, so that a short number is always plain degrees.

#include <string>
#include <string_view>
#include <variant>

namespace survey {

enum class AngleKind { kLatitude, kLongitude };

// Whole-part digits from which a number is packed sexagesimal: DDMMSS needs at least five
// for a latitude (DMMSS) and six for a longitude (DDMMSS); 353.98 is then a latitude in
// degrees (and out of range), never 3°53'98".
inline constexpr int kPackedLatitudeDigits = 5;
inline constexpr int kPackedLongitudeDigits = 6;

// Decimal degrees (north and east positive, a leading sign allowed), or what is wrong with
// the text in plain words.  Minutes and seconds must be below 60; only the last component
// given may have a fraction; the result must lie within 90 (latitude) or 180 (longitude)
// degrees.  Never throws; the text is read once, without allocating unless it is bad.
std::variant<double, std::string> ParseAngle(std::string_view text, AngleKind kind);

}  // namespace survey
