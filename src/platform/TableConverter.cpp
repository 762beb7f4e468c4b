/*
 * Converts between UTF-8 and one code page by expanding that code page's compact runs into lookup
 * tables. Decoding walks a byte trie: the first byte indexes first, and each kNode entry names the
 * row in rows that the next byte indexes, until a code point or kInvalid is reached. GB18030
 * four-byte codes instead reach a kFourByte marker and are found by binary search over their runs.
 * Encoding looks up basic-plane code points in 256-entry blocks through block_of, and higher ones
 * in the one-way list and then the sequential runs. Find builds one slot per table once, and
 * expands each direction under its own once_flag on first request.
 */
#include "platform/TableConverter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CodePageTables.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

// Entries of the decoding rows: a code point (below kNode), the row of the next byte
// (kNode | row), no character, or the second byte of a GB18030 four-byte code.
constexpr std::uint32_t kNode = 0x80000000U;
// Both markers have the kNode bit set, so a decode loop that runs while entry >= kNode also stops
// on them, and RowOf has to rule them out before taking an entry as a row.
constexpr std::uint32_t kInvalid = 0xFFFFFFFFU;
constexpr std::uint32_t kFourByte = 0xFFFFFFFEU;

// GB18030's four-byte codes: b1 and b3 in 0x81..0xFE, b2 and b4 in 0x30..0x39.
constexpr std::uint32_t kFourLead = 0x81;
// A four-byte code is numbered in mixed radix, ((b1 - 0x81) * 10 + b2 - 0x30) * 126 * 10 + (b3 -
// 0x81) * 10 + b4 - 0x30, so code / 1260 gives the pair of its first two bytes.
constexpr std::uint32_t kFourDigit = 0x30;
constexpr std::uint32_t kFourLeads = 126;
constexpr std::uint32_t kFourDigits = 10;

// Entries of the encoding blocks: (length in bytes << 24) | code, 0 for none.
constexpr unsigned kLengthShift = 24;
// Example: a two-byte code 0x8140 is stored as 0x02008140; entry >> 24 gives 2 and entry &
// kCodeMask gives 0x8140.
constexpr std::uint32_t kCodeMask = (1U << kLengthShift) - 1;
constexpr char32_t kFirstSupplementary = 0x10000;

using Row = std::array<std::uint32_t, 256>;

// Unicode's tag characters (U+E0000..U+E007F): a code page without codes for them takes them
// and writes nothing, as glibc's converters do.
bool IsTag(char32_t code_point) { return code_point >> 7 == 0xE0000 >> 7; }

}  // namespace

// Each half is filled by its own once_flag in the slot, so only the half that Find has expanded
// may be read.
struct TableConverter::Expanded {
  const CodePageTable* table = nullptr;

  // Decoding: the first byte's entries, the rows further bytes lead to, and GB18030's
  // four-byte runs (searched by code).
  Row first{};
  std::vector<Row> rows;
  // Searched with upper_bound on first_code, so the table's four-byte runs have to come in
  // ascending first_code order.
  std::vector<CodeRun> four_byte;

  // Encoding: the basic plane in blocks of 256 code points (block_of: 1 + the block's index,
  // 0 where no code point of the block encodes), and the runs beyond it.
  std::array<std::uint16_t, 256> block_of{};
  std::vector<Row> blocks;
  // Sequential runs reaching past U+FFFF, whole; EncodeOne scans them in order.
  std::vector<CodeRun> supplementary;

  void ExpandDecoding();
  void ExpandEncoding();
  bool DecodeOne(const std::uint8_t* in, std::size_t left, char32_t& code_point, std::size_t& length) const;
  std::uint32_t EncodeOne(char32_t code_point) const;

 private:
  std::uint32_t RowOf(std::uint32_t& entry);
  std::uint32_t& BlockEntry(char32_t code_point);
};

// Gives the row an entry leads to, turning an entry that is not yet a node into a fresh row filled
// with kInvalid.
std::uint32_t TableConverter::Expanded::RowOf(std::uint32_t& entry) {
  if (entry != kInvalid && entry != kFourByte && (entry & kNode) != 0) return entry & ~kNode;
  const auto row = static_cast<std::uint32_t>(rows.size());
  // The entry is written before emplace_back because entry may refer into rows itself, and
  // emplace_back can reallocate rows.
  entry = kNode | row;
  rows.emplace_back();
  rows.back().fill(kInvalid);
  return row;
}

void TableConverter::Expanded::ExpandDecoding() {
  first.fill(kInvalid);
  for (const CodeRun& run : table->runs) {
    if (run.length_bytes == 4) {
      four_byte.push_back(run);
      // The first two bytes of every code of the run lead to the four-byte search.
      for (std::uint32_t pair = run.first_code / (kFourLeads * kFourDigits);
           pair <= (run.first_code + run.count - 1) / (kFourLeads * kFourDigits); ++pair) {
        // pair / 10 is b1's offset from 0x81 and pair % 10 is b2's offset from 0x30; a run
        // starting at code 0 marks first[0x81] -> row[0x30].
        const std::uint32_t row = RowOf(first[kFourLead + pair / kFourDigits]);
        rows[row][kFourDigit + pair % kFourDigits] = kFourByte;
      }
      continue;
    }
    for (std::uint32_t i = 0; i < run.count; ++i) {
      const std::uint32_t code = run.first_code + i;
      const std::uint32_t code_point = run.sequential ? run.value + i : table->code_points[run.value + i];
      // The leading byte picks the first entry, then each later byte walks one row: for the
      // two-byte code 0x8140, first[0x81] leads to a row indexed by 0x40.
      std::uint32_t* entry = &first[code >> (8 * (run.length_bytes - 1)) & 0xFF];
      for (int byte = run.length_bytes - 2; byte >= 0; --byte) {
        const std::uint32_t row = RowOf(*entry);
        entry = &rows[row][code >> (8 * byte) & 0xFF];
      }
      *entry = code_point;
    }
  }
}

// Reads one character at in; false on an unknown sequence or one that the left bytes cut short.
bool TableConverter::Expanded::DecodeOne(const std::uint8_t* in, std::size_t left, char32_t& code_point,
                                         std::size_t& length) const {
  std::uint32_t entry = first[in[0]];
  // length counts the bytes used so far, so length == left means another byte is needed and the
  // input has none.
  for (length = 1; entry >= kNode; ++length) {
    if (entry == kInvalid || length == left) return false;
    if (entry == kFourByte) {
      if (left < 4 || in[2] < kFourLead || in[2] >= kFourLead + kFourLeads || in[3] < kFourDigit ||
          in[3] >= kFourDigit + kFourDigits) {
        return false;
      }
      // This rebuilds the mixed-radix number that ExpandDecoding split; bytes 81 30 81 30 give
      // code 0.
      const std::uint32_t code =
          ((((in[0] - kFourLead) * kFourDigits + in[1] - kFourDigit) * kFourLeads + in[2] - kFourLead) *
           kFourDigits) +
          in[3] - kFourDigit;
      // upper_bound finds the first run starting after code, so the run before it is the only one
      // that can hold code.
      const auto after =
          std::upper_bound(four_byte.begin(), four_byte.end(), code,
                           [](std::uint32_t c, const CodeRun& run) { return c < run.first_code; });
      if (after == four_byte.begin()) return false;
      const CodeRun& run = *(after - 1);
      // A code past the end of that run falls in a gap between runs.
      if (code - run.first_code >= run.count) return false;
      code_point = run.sequential ? run.value + (code - run.first_code)
                                  : table->code_points[run.value + (code - run.first_code)];
      length = 4;
      return true;
    }
    entry = rows[entry & ~kNode][in[length]];
  }
  code_point = entry;
  return true;
}

// Allocates a zeroed block the first time a code point of its 256 is set; block_of keeps index + 1
// so that 0 means no block.
std::uint32_t& TableConverter::Expanded::BlockEntry(char32_t code_point) {
  std::uint16_t& block = block_of[code_point >> 8];
  if (block == 0) {
    blocks.emplace_back();
    blocks.back().fill(0);
    block = static_cast<std::uint16_t>(blocks.size());
  }
  return blocks[block - 1U][code_point & 0xFF];
}

void TableConverter::Expanded::ExpandEncoding() {
  // The first code (by length, then code) that decodes to a code point encodes it...
  for (const CodeRun& run : table->runs) {
    std::uint32_t count = run.count;
    // A sequential run crossing U+10000 is split: for example, value 0xFF00 with count 0x200 puts
    // 0x100 code points into blocks and keeps the whole run in supplementary.
    if (run.sequential && run.value + run.count > kFirstSupplementary) {
      supplementary.push_back(run);
      count = run.value >= kFirstSupplementary ? 0 : kFirstSupplementary - run.value;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const char32_t code_point = run.sequential ? run.value + i : table->code_points[run.value + i];
      std::uint32_t& entry = BlockEntry(code_point);
      // Only an empty entry is written, so the first code reaching a code point keeps it.
      if (entry == 0)
        entry = static_cast<std::uint32_t>(run.length_bytes) << kLengthShift | (run.first_code + i);
    }
  }
  // ...but where the converter writes another code, or none.
  for (const OneWayCode& one_way : table->one_way) {
    // One-way codes overwrite the round-trip entries in the blocks; those above U+FFFF are found
    // by the search in EncodeOne instead.
    if (one_way.code_point < kFirstSupplementary)
      BlockEntry(one_way.code_point) =
          static_cast<std::uint32_t>(one_way.length_bytes) << kLengthShift | one_way.code;
  }
}

std::uint32_t TableConverter::Expanded::EncodeOne(char32_t code_point) const {
  if (code_point < kFirstSupplementary) {
    const std::uint16_t block = block_of[code_point >> 8];
    return block == 0 ? 0 : blocks[block - 1U][code_point & 0xFF];
  }
  // The binary search needs one_way sorted by code_point; it is checked before the runs so that a
  // one-way code overrides them here too.
  const auto one_way =
      std::lower_bound(table->one_way.begin(), table->one_way.end(), code_point,
                       [](const OneWayCode& entry, char32_t c) { return entry.code_point < c; });
  if (one_way != table->one_way.end() && one_way->code_point == code_point)
    return static_cast<std::uint32_t>(one_way->length_bytes) << kLengthShift | one_way->code;
  for (const CodeRun& run : supplementary) {
    if (code_point >= run.value && code_point - run.value < run.count)
      return static_cast<std::uint32_t>(run.length_bytes) << kLengthShift |
             (run.first_code + code_point - run.value);
  }
  return 0;
}

// A code page's tables expanded on demand, and its two converters.
struct TableConverterSlot {
  // The converters point at expanded in the same slot; the slots are held through unique_ptr, so
  // that address never moves.
  explicit TableConverterSlot(const CodePageTable& table)
      : decoder(&expanded, TableConverter::Direction::kToUtf8),
        encoder(&expanded, TableConverter::Direction::kFromUtf8) {
    expanded.table = &table;
  }
  std::once_flag decoding_once;
  std::once_flag encoding_once;
  TableConverter::Expanded expanded;
  TableConverter decoder;
  TableConverter encoder;
};

const TableConverter* TableConverter::Find(std::string_view name, Direction direction) {
  // A function-local static, built once even when the first calls come from several threads.
  static const std::vector<std::unique_ptr<TableConverterSlot>> slots = [] {
    std::vector<std::unique_ptr<TableConverterSlot>> made;
    for (const CodePageTable& table : CodePageTables())
      made.push_back(std::make_unique<TableConverterSlot>(table));
    return made;
  }();
  for (const std::unique_ptr<TableConverterSlot>& slot : slots) {
    if (slot->expanded.table->name != name) continue;
    if (direction == Direction::kToUtf8) {
      std::call_once(slot->decoding_once, [&] { slot->expanded.ExpandDecoding(); });
      return &slot->decoder;
    }
    std::call_once(slot->encoding_once, [&] { slot->expanded.ExpandEncoding(); });
    return &slot->encoder;
  }
  return nullptr;
}

std::size_t TableConverter::Convert(const char* in, std::size_t in_bytes, std::string& out,
                                    std::size_t out_factor) const {
  // Reserves for the worst case so that appends in the loop don't reallocate out.
  out.reserve(out.size() + in_bytes * out_factor);
  return direction_ == Direction::kToUtf8 ? Decode(in, in_bytes, out) : Encode(in, in_bytes, out);
}

std::size_t TableConverter::Decode(const char* in, std::size_t in_bytes, std::string& out) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(in);
  const std::span<const Composition> compositions = expanded_->table->compositions;
  std::size_t at = 0;
  char32_t code_point = 0;
  std::size_t length = 0;
  if (compositions.empty()) {
    while (at < in_bytes && expanded_->DecodeOne(bytes + at, in_bytes - at, code_point, length)) {
      utf8::Append(code_point, out);
      at += length;
    }
    return at;
  }
  // The last character is held back while a mark after it may compose with it.
  bool pending = false;
  char32_t held = 0;
  while (at < in_bytes && expanded_->DecodeOne(bytes + at, in_bytes - at, code_point, length)) {
    at += length;
    // A held base and the next mark that appear together in compositions merge into one code
    // point, which stays held so that a further mark can compose with it in turn.
    if (pending) {
      const auto composed =
          std::lower_bound(compositions.begin(), compositions.end(), std::pair{held, code_point},
                           [](const Composition& c, const std::pair<char32_t, char32_t>& key) {
                             return c.base < key.first || (c.base == key.first && c.mark < key.second);
                           });
      if (composed != compositions.end() && composed->base == held && composed->mark == code_point) {
        held = composed->composed;
        continue;
      }
      utf8::Append(held, out);
    }
    held = code_point;
    pending = true;
  }
  // The held character is written even when decoding stopped early; the returned count covers its
  // bytes.
  if (pending) utf8::Append(held, out);
  return at;
}

std::size_t TableConverter::Encode(const char* in, std::size_t in_bytes, std::string& out) const {
  const std::string_view text(in, in_bytes);
  std::size_t at = 0;
  while (at < in_bytes) {
    // ASCII is taken directly, without calling utf8::Read.
    const auto first = static_cast<std::uint8_t>(text[at]);
    char32_t code_point = first;
    std::size_t length = 1;
    if (first >= 0x80) {
      const utf8::Char next = utf8::Read(text, at);
      // Invalid UTF-8 stops the loop, so at is the offset of the bad sequence.
      if (!next.valid) break;
      code_point = next.code_point;
      length = next.length_bytes;
    }
    const std::uint32_t entry = expanded_->EncodeOne(code_point);
    if (entry == 0) {
      // A code point the code page lacks stops the conversion there, unless it is a tag character.
      if (!IsTag(code_point)) break;
      at += length;  // written as nothing, as glibc's converters do
      continue;
    }
    const std::uint32_t bytes = entry >> kLengthShift;
    std::uint32_t code = entry & kCodeMask;
    // This inverts the mixed radix of DecodeOne: code 0 is written as 81 30 81 30.
    if (bytes == 4) {
      std::array<char, 4> four{};
      four[3] = static_cast<char>(kFourDigit + code % kFourDigits);
      code /= kFourDigits;
      four[2] = static_cast<char>(kFourLead + code % kFourLeads);
      code /= kFourLeads;
      four[1] = static_cast<char>(kFourDigit + code % kFourDigits);
      four[0] = static_cast<char>(kFourLead + code / kFourDigits);
      out.append(four.data(), four.size());
    } else {
      // Codes of one to three bytes are written high byte first, so 0x8140 is written as 81 40.
      for (std::uint32_t byte = bytes; byte-- > 0;)
        out.push_back(static_cast<char>(code >> (8 * byte) & 0xFF));
    }
    at += length;
  }
  return at;
}

}  // namespace platform
