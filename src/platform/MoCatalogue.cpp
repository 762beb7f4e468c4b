#include "platform/MoCatalogue.h"

#include <algorithm>

namespace platform {
namespace {

// GNU gettext's .mo layout: a header of 32-bit words in the file's byte order, then two
// tables of (length, offset) pairs, one for the English texts and one for the translations;
// every string is followed by a NUL its length leaves out.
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

  // Offset and length of the string of table entry index, with its NUL inside the file; or
  // nothing.  The caller has checked that the entry lies in the file.
  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::optional<Span> String(std::uint32_t table, std::uint32_t index) const {
    const std::size_t entry = std::size_t{table} + std::size_t{index} * kEntryBytes;
    const std::uint32_t length = Word(entry);
    const std::uint32_t offset = Word(entry + 4);
    if (std::uint64_t{offset} + length >= bytes_.size() || bytes_[std::size_t{offset} + length] != 0)
      return std::nullopt;
    return Span{offset, length};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
};

std::optional<Status> TablesProblem(std::size_t size, std::uint32_t count, std::uint32_t originals,
                                    std::uint32_t translations) {
  const std::uint64_t table_bytes = std::uint64_t{count} * kEntryBytes;
  for (const std::uint32_t table : {originals, translations}) {
    if (table + table_bytes > size) {
      return Status::Failure("a string table runs past the end of the file").AtByte(table);
    }
    if (count > 0 && table < kHeaderBytes)
      return Status::Failure("a string table overlaps the header").AtByte(table);
  }
  // Tables that share bytes would let one small file claim more texts than it holds.
  const auto [first, second] = std::minmax(originals, translations);
  if (count > 0 && first + table_bytes > second) {
    return Status::Failure("the string tables overlap").AtByte(second);
  }
  return std::nullopt;
}

}  // namespace

std::optional<MoCatalogue> MoCatalogue::Parse(std::span<const std::uint8_t> bytes, Status* why) {
  const auto fail = [why](Status reason) -> std::optional<MoCatalogue> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  if (bytes.size() < kHeaderBytes) return fail(Status::Failure("shorter than a catalogue header"));
  const std::uint32_t magic = Reader(bytes, false).Word(0);
  if (magic != kMagic && magic != kMagicSwapped) {
    return fail(Status::Failure("not a gettext catalogue (wrong magic number)").AtByte(0));
  }
  const Reader reader(bytes, magic == kMagicSwapped);
  if ((reader.Word(4) >> 16) > kLastMajorRevision) {
    return fail(Status::Failure("a catalogue revision this program does not know").AtByte(4));
  }
  const std::uint32_t count = reader.Word(8);
  const std::uint32_t originals = reader.Word(12);
  const std::uint32_t translations = reader.Word(16);
  if (std::optional<Status> problem = TablesProblem(bytes.size(), count, originals, translations)) {
    return fail(std::move(*problem));
  }
  MoCatalogue catalogue;
  catalogue.bytes_.assign(bytes.begin(), bytes.end());
  catalogue.entries_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::optional<Reader::Span> original = reader.String(originals, i);
    const std::optional<Reader::Span> translation = reader.String(translations, i);
    if (!original || !translation) {
      return fail(
          Status::Failure("a string runs past the end of the file or lacks its NUL")
              .AtByte(std::uint64_t{original ? translations : originals} + std::uint64_t{i} * kEntryBytes));
    }
    // The header (empty English text), texts in a context and empty translations are not
    // looked up by Tr; a plural is found by its singular.
    const std::string_view text(catalogue.bytes_.data() + original->offset, original->length);
    const std::size_t text_length = std::min(text.size(), text.find(kPluralSeparator));
    if (text_length == 0 || text.substr(0, text_length).find(kContextSeparator) != std::string_view::npos)
      continue;
    if (catalogue.bytes_[translation->offset] == '\0') continue;
    catalogue.entries_.push_back(
        {original->offset, static_cast<std::uint32_t>(text_length), translation->offset});
  }
  // Sorted for lookup; of texts given twice the first is kept, as a hash table's insert keeps it.
  std::stable_sort(
      catalogue.entries_.begin(), catalogue.entries_.end(),
      [&catalogue](const Entry& a, const Entry& b) { return catalogue.TextOf(a) < catalogue.TextOf(b); });
  const auto repeats = std::unique(
      catalogue.entries_.begin(), catalogue.entries_.end(),
      [&catalogue](const Entry& a, const Entry& b) { return catalogue.TextOf(a) == catalogue.TextOf(b); });
  catalogue.entries_.erase(repeats, catalogue.entries_.end());
  return catalogue;
}

const char* MoCatalogue::Find(std::string_view text) const {
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), text,
                       [this](const Entry& entry, std::string_view t) { return TextOf(entry) < t; });
  if (found == entries_.end() || TextOf(*found) != text) return nullptr;
  return bytes_.data() + found->translation;
}

}  // namespace platform
