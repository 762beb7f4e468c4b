#include "platform/MoCatalogue.h"

namespace platform {
namespace {

// GNU gettext's .mo layout: a header of 32-bit words in the file's byte order, then two
// tables of (length, offset) pairs, one for the English texts and one for the translations.
constexpr std::uint32_t kMagic = 0x950412DEU;
constexpr std::uint32_t kMagicSwapped = 0xDE120495U;
constexpr std::size_t kHeaderBytes = 28;         // magic, revision, count, 2 tables, hash
constexpr std::uint32_t kLastMajorRevision = 1;  // revision's high half; 1 adds system macros
constexpr std::size_t kEntryBytes = 8;           // length, offset
constexpr char kContextSeparator = '\x04';       // msgctxt EOT msgid
constexpr char kPluralSeparator = '\0';          // msgid NUL msgid_plural

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  // The 32-bit word at offset; the caller has checked the bounds.
  std::uint32_t Word(std::size_t offset) const {
    const std::uint8_t* p = bytes_.data() + offset;
    if (big_endian_) {
      return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  }

  // The text of table entry index, or nothing when it lies outside the file.
  std::optional<std::string_view> Text(std::uint32_t table, std::uint32_t index) const {
    const std::uint64_t entry = std::uint64_t{table} + std::uint64_t{index} * kEntryBytes;
    if (entry + kEntryBytes > bytes_.size()) return std::nullopt;
    const std::uint32_t length = Word(static_cast<std::size_t>(entry));
    const std::uint32_t offset = Word(static_cast<std::size_t>(entry) + 4);
    if (std::uint64_t{offset} + length > bytes_.size()) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + offset, length);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
};

bool Fail(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

std::optional<MoCatalogue> MoCatalogue::Parse(std::span<const std::uint8_t> bytes, std::string* error) {
  if (bytes.size() < kHeaderBytes) {
    Fail(error, "shorter than a catalogue header");
    return std::nullopt;
  }
  const std::uint32_t magic = Reader(bytes, false).Word(0);
  if (magic != kMagic && magic != kMagicSwapped) {
    Fail(error, "not a gettext catalogue (wrong magic number)");
    return std::nullopt;
  }
  const Reader reader(bytes, magic == kMagicSwapped);
  if ((reader.Word(4) >> 16) > kLastMajorRevision) {
    Fail(error, "a catalogue revision this program does not know");
    return std::nullopt;
  }
  const std::uint32_t count = reader.Word(8);
  const std::uint32_t originals = reader.Word(12);
  const std::uint32_t translations = reader.Word(16);
  // Both tables must lie whole in the file before anything is taken from them: the count
  // then bounds what is kept by the file's size.
  for (const std::uint32_t table : {originals, translations}) {
    if (std::uint64_t{table} + std::uint64_t{count} * kEntryBytes > bytes.size()) {
      Fail(error, "a string table runs past the end of the file");
      return std::nullopt;
    }
  }
  MoCatalogue catalogue;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::optional<std::string_view> original = reader.Text(originals, i);
    const std::optional<std::string_view> translation = reader.Text(translations, i);
    if (!original || !translation) {
      Fail(error, "a string runs past the end of the file");
      return std::nullopt;
    }
    // The header (empty English text) and texts in a context are not looked up by Tr.
    const std::string_view key = original->substr(0, original->find(kPluralSeparator));
    if (key.empty() || key.find(kContextSeparator) != std::string_view::npos) continue;
    const std::string_view value = translation->substr(0, translation->find(kPluralSeparator));
    if (value.empty()) continue;
    catalogue.translations_.emplace(key, value);
  }
  return catalogue;
}

const char* MoCatalogue::Find(std::string_view text) const {
  const auto found = translations_.find(std::string(text));
  return found == translations_.end() ? nullptr : found->second.c_str();
}

}  // namespace platform
