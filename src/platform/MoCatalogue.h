#pragma once
// A gettext catalogue (.mo file) read by the program itself, on every system (Translation.h):
// the singular translations, looked up by their English text.  A damaged or
// crafted file is refused with a reason, never read outside its bytes, and costs no more
// memory than its own bytes and one small entry for each text.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace platform {

class MoCatalogue {
 public:
  // The catalogue in bytes (either byte order), or nothing with the reason in why.
  static std::optional<MoCatalogue> Parse(std::span<const std::uint8_t> bytes, Status* why = nullptr);

  // The translation of text; nullptr when the catalogue has none (or an empty one).  The
  // pointer lives as long as the catalogue, moves included.
  const char* Find(std::string_view text) const;
  std::size_t Count() const { return entries_.size(); }

 private:
  // A text and its translation, as offsets into bytes_; the translation ends at a NUL.
  struct Entry {
    std::uint32_t text;
    std::uint32_t text_length;
    std::uint32_t translation;
  };
  std::string_view TextOf(const Entry& entry) const {
    return {bytes_.data() + entry.text, entry.text_length};
  }

  std::vector<char> bytes_;     // the file; a vector keeps its bytes in place when moved
  std::vector<Entry> entries_;  // sorted by text, one for each text
};

}  // namespace platform
