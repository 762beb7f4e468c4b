#include "driver/InputHeader.h"

#include <string>

namespace basMain {
namespace {

// Full-width ASCII (U+FF01..U+FF5E, UTF-8 EF BC 81 .. EF BD 9E) lies 0xFEE0 above ASCII.
constexpr unsigned char kFullWidthLead = 0xEF;
constexpr unsigned char kFullWidthLowPage = 0xBC;   // U+FF00..U+FF3F
constexpr unsigned char kFullWidthHighPage = 0xBD;  // U+FF40..U+FF7F
constexpr unsigned char kContinuationBase = 0x80;
constexpr char kFullWidthLowFirst = '\x20';   // U+FF00 - 0xFEE0
constexpr char kFullWidthHighFirst = '\x60';  // U+FF40 - 0xFEE0

// The name as compared: ASCII letters upper case, full-width ASCII as ASCII, separators
// and blanks around and inside dropped.
std::string Normalised(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte == kFullWidthLead && i + 2 < name.size() &&
        (static_cast<unsigned char>(name[i + 1]) == kFullWidthLowPage ||
         static_cast<unsigned char>(name[i + 1]) == kFullWidthHighPage)) {
      const auto trail = static_cast<unsigned char>(name[i + 2]);
      if (trail >= kContinuationBase && trail < kContinuationBase + 0x40) {
        const char first = static_cast<unsigned char>(name[i + 1]) == kFullWidthLowPage ? kFullWidthLowFirst
                                                                                        : kFullWidthHighFirst;
        c = static_cast<char>(first + (trail - kContinuationBase));
        i += 2;
      }
    }
    if (c == ' ' || c == '_' || c == '-' || c == '\t') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out.push_back(c);
  }
  return out;
}

bool IsKnownName(std::string_view field) {
  // No column name is longer than this (bytes, blanks around it included): a longer field
  // is not compared, nor copied.
  constexpr std::size_t kLongestNameBytes = 64;
  if (field.size() > kLongestNameBytes) return false;
  const std::string name = Normalised(field);
  if (name.empty()) return false;
  std::string_view names = kHeaderNamesText;
  while (!names.empty()) {
    const std::size_t blank = names.find(' ');
    const std::string_view known = names.substr(0, blank);
    if (Normalised(known) == name) return true;
    if (blank == std::string_view::npos) break;
    names.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace

bool IsHeaderLine(std::span<const std::string_view> fields) {
  if (fields.empty()) return false;
  for (const std::string_view field : fields) {
    if (!IsKnownName(field)) return false;
  }
  return true;
}

bool IsSeparatorLine(std::string_view line, char& separator) {
  constexpr std::string_view kPrefix = "sep=";
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() != kPrefix.size() + 1) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kPrefix[i]) return false;
  }
  separator = line.back();
  return true;
}

}  // namespace basMain
