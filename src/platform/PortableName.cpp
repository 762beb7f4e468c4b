#include "platform/PortableName.h"

#include <array>

#include "platform/Translation.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

constexpr std::string_view kReservedCharacters = ":*?\"<>|";
// Code points from U+10000 on take two UTF-16 units (a surrogate pair).
constexpr char32_t kFirstSupplementary = 0x10000;

constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};
// The digits Windows takes after COM and LPT: 1-9 and the superscripts ¹ ² ³.
constexpr std::array<std::string_view, 12> kDeviceDigits = {"1", "2", "3", "4", "5", "6",
                                                            "7", "8", "9", "¹", "²", "³"};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The part before the first dot, without the blanks before that dot ("con .txt" -> "con").
std::string_view DeviceStem(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return stem;
}

bool IsDeviceName(std::string_view name) {
  const std::string_view stem = DeviceStem(name);
  for (const std::string_view device : kDevices) {
    if (EqualIgnoringCase(stem, device)) return true;
  }
  for (const std::string_view device : kNumberedDevices) {
    if (stem.size() < device.size() || !EqualIgnoringCase(stem.substr(0, device.size()), device)) continue;
    for (const std::string_view digit : kDeviceDigits) {
      if (stem.substr(device.size()) == digit) return true;
    }
  }
  return false;
}

// Appended, not added: GCC 12 at -O3 warns (-Wrestrict) on "\"" + text.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

// pattern with its placeholder replaced by value (the patterns come from the catalogue, so a
// translation may move the placeholder).
std::string Filled(std::string_view pattern, std::string_view value, std::string_view placeholder = "{1}") {
  std::string text(pattern);
  if (const std::size_t at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace

std::size_t Utf16Units(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const utf8::Char next = utf8::Read(utf8, at);
    units += next.valid && next.code_point >= kFirstSupplementary ? 2 : 1;
    at += next.length_bytes;
  }
  return units;
}

std::optional<std::string> WindowsNameProblem(std::string_view name) {
  for (const char c : name) {
    if (kReservedCharacters.find(c) != std::string_view::npos) {
      return Filled(Tr("holds {1}, which Windows does not allow in a name"), Quoted(std::string_view(&c, 1)));
    }
    if (static_cast<unsigned char>(c) < 0x20)
      return std::string(Tr("holds a control character, which Windows does not allow in a name"));
  }
  if (IsDeviceName(name)) return Filled(Tr("is a device name on Windows ({1})"), Quoted(DeviceStem(name)));
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    return std::string(name.back() == '.' ? Tr("ends with a dot, which Windows drops from a name")
                                          : Tr("ends with a blank, which Windows drops from a name"));
  }
  if (const std::size_t units = Utf16Units(name); units > kMaxNtfsNameUnits) {
    return Filled(Filled(Tr("is {1} UTF-16 units long; Windows holds {2} at most"), std::to_string(units)),
                  std::to_string(kMaxNtfsNameUnits), "{2}");
  }
  return std::nullopt;
}

}  // namespace platform
