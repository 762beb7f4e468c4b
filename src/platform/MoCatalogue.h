#pragma once
// A gettext catalogue (.mo file) read without libintl, for systems that lack it (Windows
// builds): the singular translations, looked up by their English text.  A damaged or
// crafted file is refused with a reason, never read outside its bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class MoCatalogue {
 public:
  // The catalogue in bytes (either byte order), or nothing with the reason in error.
  static std::optional<MoCatalogue> Parse(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

  // The translation of text; nullptr when the catalogue has none (or an empty one).  The
  // pointer lives as long as the catalogue.
  const char* Find(std::string_view text) const;
  std::size_t Count() const { return translations_.size(); }

 private:
  std::unordered_map<std::string, std::string> translations_;
};

}  // namespace platform
