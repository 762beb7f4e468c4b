// Fuzz target: reading a latitude or longitude (survey::ParseAngle) and converting what it
// accepts to plane coordinates.  An accepted angle lies within its range, reads back the
// same from its decimal text, and converts without a fault to finite plane coordinates in
// every zone while it lies within 60 degrees of the central meridian.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "PropertyFailed.h"
#include "survey/AngleText.h"
#include "survey/GeographicToPlane.h"
#include "survey/ZoneOrigin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses latitude or longitude and the zone; the rest is the text.
  const survey::AngleKind kind =
      (data[0] & 1) != 0 ? survey::AngleKind::kLongitude : survey::AngleKind::kLatitude;
  const std::int32_t zone = survey::kFirstZone + (data[0] >> 1) % survey::kLastZone;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto parsed = survey::ParseAngle(text, kind);
  const double* angle = std::get_if<double>(&parsed);
  if (angle == nullptr) return 0;
  const double limit = kind == survey::AngleKind::kLatitude ? 90.0 : 180.0;
  if (!(std::fabs(*angle) <= limit)) test::fuzz::PropertyFailed("accepted angle out of range");

  // The shortest fixed-point text (three whole digits at most: decimal degrees, never
  // packed); a subnormal needs some 330 digits after the point.
  char decimal[400];
  const auto written = std::to_chars(decimal, decimal + sizeof decimal, *angle, std::chars_format::fixed);
  if (written.ec != std::errc()) test::fuzz::PropertyFailed("no room for an angle's text");
  const auto again =
      survey::ParseAngle(std::string_view(decimal, static_cast<std::size_t>(written.ptr - decimal)), kind);
  if (!std::holds_alternative<double>(again) || std::get<double>(again) != *angle) {
    test::fuzz::PropertyFailed("decimal text of an accepted angle does not read back");
  }

  const double lat_deg = kind == survey::AngleKind::kLatitude ? *angle : 35.0;
  const double lon_deg = kind == survey::AngleKind::kLongitude ? *angle : 137.0;
  const survey::PlaneConversion plane = survey::ConvertGeographicToPlane(lat_deg, lon_deg, zone);
  if (std::fabs(lon_deg - 137.0) <= 60.0 - 17.0 && std::fabs(lat_deg) <= 89.5) {
    // Every central meridian lies within 17 degrees of 137 E.
    if (plane.fault || !std::isfinite(plane.point.X) || !std::isfinite(plane.point.Y)) {
      test::fuzz::PropertyFailed("a point near the zone does not convert");
    }
  }
  return 0;
}
