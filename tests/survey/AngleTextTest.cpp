// Latitudes and longitudes as text: every accepted form of the same angle gives the same
// double, packed sexagesimal only from its whole-part length, and each fault is named.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "survey/AngleText.h"

namespace {

using survey::AngleKind;

constexpr AngleKind kLat = AngleKind::kLatitude;
constexpr AngleKind kLon = AngleKind::kLongitude;

// 35°23'55.1575" as the readers compose it: degrees + (minutes + seconds / 60) / 60.
const double kReferenceLat = 35.0 + (23.0 + 55.1575 / 60.0) / 60.0;
const double kReferenceLon = 136.0 + (45.0 + 10.3560 / 60.0) / 60.0;

struct Accepted {
  const char* text;
  AngleKind kind;
  double degrees;
};

TEST(AngleTextTest, AcceptedFormsGiveTheSameDouble) {
  const Accepted cases[] = {
      {"35°23'55.1575\"", kLat, kReferenceLat},
      {"35°23′55.1575″", kLat, kReferenceLat},
      {"35度23分55.1575秒", kLat, kReferenceLat},
      {"35d23m55.1575s", kLat, kReferenceLat},
      {"35:23:55.1575", kLat, kReferenceLat},
      {"352355.1575", kLat, kReferenceLat},      // packed, six whole digits
      {"+352355.1575", kLat, kReferenceLat},
      {"35°23'55.1575", kLat, kReferenceLat},    // the last mark may be left out
      {"1364510.356", kLon, kReferenceLon},      // packed longitude, seven whole digits
      {"136°45'10.356\"", kLon, kReferenceLon},
      {"35.3986548609", kLat, 35.3986548609},    // decimal degrees
      {"-35.5", kLat, -35.5},
      {"135.98", kLon, 135.98},  // three whole digits: degrees
      {"5", kLat, 5.0},
      {"90", kLat, 90.0},
      {"-180", kLon, -180.0},
      {"35°30'", kLat, 35.5},
      {"35:30.5", kLat, 35.0 + 30.5 / 60.0},
      {"35°", kLat, 35.0},
      {"12345", kLat, 1.0 + (23.0 + 45.0 / 60.0) / 60.0},  // five whole digits: packed latitude
      {"135959.99", kLon, 13.0 + (59.0 + 59.99 / 60.0) / 60.0},
      {"-352355.1575", kLat, -kReferenceLat},
  };
  for (const Accepted& c : cases) {
    const auto result = survey::ParseAngle(c.text, c.kind);
    ASSERT_TRUE(std::holds_alternative<double>(result)) << c.text << ": " << std::get<std::string>(result);
    EXPECT_EQ(std::get<double>(result), c.degrees) << c.text;
  }
}

struct Refused {
  const char* text;
  AngleKind kind;
  const char* says;  // part of the message
};

TEST(AngleTextTest, RefusedFormsNameTheFault) {
  const Refused cases[] = {
      {"353.98", kLat, "beyond 90"},  // three whole digits: degrees, never 3°53'98"
      {"3523", kLat, "beyond 90"},
      {"12345", kLon, "beyond 180"},  // five whole digits: too few for a packed longitude
      {"91", kLat, "beyond 90"},
      {"180.0001", kLon, "beyond 180"},
      {"356055", kLat, "minutes must be below 60"},
      {"352360", kLat, "seconds must be below 60"},
      {"35°60'00\"", kLat, "minutes must be below 60"},
      {"35°23'60\"", kLat, "seconds must be below 60"},
      {"35:23:59.9999999999999999", kLat, "seconds must be below 60"},
      {"35.5°23'", kLat, "fraction in the degrees"},
      {"35°23.5'10\"", kLat, "fraction in the minutes"},
      {"", kLat, "empty"},
      {"abc", kLat, "must start with a number"},
      {"N35.5", kLat, "must start with a number"},
      {"35.", kLat, "must start with a number"},
      {"35x", kLat, "their mark is expected"},
      {"35°23\"", kLat, "their mark is expected"},  // a seconds mark in the minutes' place
      {"35:23:", kLat, "ends with a colon"},
      {"35:23:55:10", kLat, "something after the seconds"},
      {"35°23'55\"W", kLat, "something after the seconds"},
      {"1e2", kLat, "their mark is expected"},
      {"35°'", kLat, "minutes must be a number"},
      {"99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "9999999999°",
       kLat, "beyond 90"},  // beyond the double range
  };
  for (const Refused& c : cases) {
    const auto result = survey::ParseAngle(c.text, c.kind);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.text;
    const std::string& message = std::get<std::string>(result);
    EXPECT_NE(message.find(c.says), std::string::npos) << c.text << ": " << message;
    EXPECT_NE(message.find(c.kind == kLat ? "latitude" : "longitude"), std::string::npos) << message;
  }
}

}  // namespace
