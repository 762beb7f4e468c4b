#include "survey/AngleText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <system_error>

#include "common/MessageText.h"
#include "platform/Translation.h"

namespace survey {
namespace {

using msgtext::Format;
using platform::Tr;

// Minutes in a degree and seconds in a minute.
constexpr double kSixty = 60.0;
// The largest latitude and longitude magnitudes, degrees.
constexpr double kMaxLatitudeDeg = 90.0;
constexpr double kMaxLongitudeDeg = 180.0;

// The marks that may follow each component, by position: degrees, minutes, seconds.
constexpr std::array<std::string_view, 4> kDegreeMarks = {"°", "度", "d", "D"};
constexpr std::array<std::string_view, 4> kMinuteMarks = {"'", "′", "分", "m"};
constexpr std::array<std::string_view, 4> kSecondMarks = {"\"", "″", "秒", "s"};
constexpr std::array<const char*, 3> kComponentNames = {platform::N_("degrees"), platform::N_("minutes"),
                                                        platform::N_("seconds")};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits with an optional fraction, as found at the front of text.
struct NumberText {
  std::string_view whole;     // the digits before the point
  std::string_view all;       // the whole number as written
  bool has_fraction = false;  // a point followed by digits
};

// Reads a number at text[at]; false when there is none or a point has no digits after it.
bool ReadNumber(std::string_view text, std::size_t& at, NumberText& number) {
  const std::size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  if (at == start) return false;
  number.whole = text.substr(start, at - start);
  if (at < text.size() && text[at] == '.') {
    const std::size_t point = at++;
    while (at < text.size() && IsDigit(text[at])) ++at;
    if (at == point + 1) return false;
    number.has_fraction = true;
  }
  number.all = text.substr(start, at - start);
  return true;
}

double ToDouble(std::string_view digits) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return HUGE_VAL;  // too long a number
  return value;
}

template <std::size_t N>
bool TakeMark(std::string_view text, std::size_t& at, const std::array<std::string_view, N>& marks) {
  for (const std::string_view mark : marks) {
    if (text.substr(at).starts_with(mark)) {
      at += mark.size();
      return true;
    }
  }
  return false;
}

class AngleReader {
 public:
  AngleReader(std::string_view text, AngleKind kind) : text_(text), kind_(kind) {}

  std::variant<double, std::string> Read() {
    if (text_.empty()) return Problem(Tr("is empty"));
    std::size_t at = 0;
    const bool negative = text_[0] == '-';
    if (text_[0] == '-' || text_[0] == '+') ++at;
    std::array<double, 3> parts = {0.0, 0.0, 0.0};  // degrees, minutes, seconds
    NumberText number;
    if (!ReadNumber(text_, at, number)) return Problem(Tr("is not an angle: it must start with a number"));
    if (at == text_.size()) {
      if (static_cast<int>(number.whole.size()) >= PackedDigits()) {
        if (auto problem = Unpack(number, parts)) return *problem;
      } else {
        parts[0] = ToDouble(number.all);
      }
    } else if (auto problem = ReadMarked(at, number, parts)) {
      return *problem;
    }
    for (std::size_t k = 1; k < parts.size(); ++k) {
      if (!(parts[k] < kSixty)) return Problem(Format(Tr("{1} must be below 60"), {Tr(kComponentNames[k])}));
    }
    const double degrees = parts[0] + (parts[1] + parts[2] / kSixty) / kSixty;
    const double limit = kind_ == AngleKind::kLatitude ? kMaxLatitudeDeg : kMaxLongitudeDeg;
    if (!(degrees <= limit)) {
      return Problem(Format(Tr("is beyond {1} degrees"), {kind_ == AngleKind::kLatitude ? "90" : "180"}));
    }
    return negative ? -degrees : degrees;
  }

 private:
  int PackedDigits() const {
    return kind_ == AngleKind::kLatitude ? kPackedLatitudeDigits : kPackedLongitudeDigits;
  }

  std::string Problem(const std::string& what) const {
    const char* pattern = kind_ == AngleKind::kLatitude ? platform::N_("latitude \"{1}\" {2}")
                                                        : platform::N_("longitude \"{1}\" {2}");
    return Format(Tr(pattern), {text_, what});
  }

  // Packed DDDMMSS[.fraction]: the last two whole digits are seconds (with the fraction),
  // the two before them minutes, the rest degrees.
  std::optional<std::string> Unpack(const NumberText& number, std::array<double, 3>& parts) const {
    const std::size_t degree_digits = number.whole.size() - 4;
    parts[0] = ToDouble(number.whole.substr(0, degree_digits));
    parts[1] = ToDouble(number.whole.substr(degree_digits, 2));
    parts[2] = ToDouble(number.all.substr(degree_digits + 2));
    return std::nullopt;
  }

  // Degrees, minutes and seconds with marks or colons; the first number is read.  Each
  // component carries its position's mark (the last one may leave it out); with colons,
  // colons separate them instead.
  std::optional<std::string> ReadMarked(std::size_t at, NumberText number, std::array<double, 3>& parts) {
    const bool colons = text_[at] == ':';
    for (std::size_t k = 0;; ++k) {
      parts[k] = ToDouble(number.all);
      if (at == text_.size()) break;
      bool marked = false;
      if (colons) {
        marked = k < 2 && text_[at] == ':';
        if (marked) ++at;
      } else {
        marked = k == 0   ? TakeMark(text_, at, kDegreeMarks)
                 : k == 1 ? TakeMark(text_, at, kMinuteMarks)
                          : TakeMark(text_, at, kSecondMarks);
      }
      if (!marked) {
        if (k == 2) return Problem(Tr("has something after the seconds"));
        return Problem(
            Format(Tr(colons ? platform::N_("is not an angle: after the {1} a colon is expected")
                             : platform::N_("is not an angle: after the {1} their mark is expected")),
                   {Tr(kComponentNames[k])}));
      }
      if (at == text_.size()) {
        if (colons) return Problem(Tr("ends with a colon"));
        break;
      }
      if (k == 2) return Problem(Tr("has something after the seconds"));
      if (number.has_fraction) {
        return Problem(Format(Tr("has a fraction in the {1}: only the last component may have one"),
                              {Tr(kComponentNames[k])}));
      }
      if (!ReadNumber(text_, at, number)) {
        return Problem(Format(Tr("is not an angle: the {1} must be a number"), {Tr(kComponentNames[k + 1])}));
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  AngleKind kind_;
};

}  // namespace

std::variant<double, std::string> ParseAngle(std::string_view text, AngleKind kind) {
  return AngleReader(text, kind).Read();
}

}  // namespace survey
