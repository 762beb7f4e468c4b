#pragma once
// The rows of a table, stored by field position without a string per value.
//
// A row read from the file whose bytes are all ASCII (the same in code page 932 and UTF-8)
// is held as the position of its bytes in the file buffer, which the store keeps: 8 bytes
// per row, and writing it back is one copy.  Every other row (added, edited, deleted in
// the file, or holding non-ASCII text) has one (offset, length) slot per field that points
// either into the file buffer (its ASCII fields) or into one UTF-8 text arena for the whole
// table (decoded and new text).  A slot can hold "no value", which is not the empty text.
// A decoded row that nobody changed also remembers its bytes in the file, so it is written
// back byte for byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileBuffer.h"

namespace table {

class RowStore {
 public:
  struct Slot {
    std::uint32_t offset_bytes = 0;         // into the arena, or the file with kInFile
    std::uint32_t length_bytes = kNoValue;  // kNoValue, or the length with kInFile maybe set
  };
  static constexpr std::uint32_t kNoValue = UINT32_MAX;
  static constexpr std::uint32_t kInFile = 0x80000000U;  // flag bit of length_bytes
  // Largest arena and file the 32-bit offsets can address.
  static constexpr std::size_t kMaxBytes = UINT32_MAX;

  // Drops every row and the file; widths are the fields' widths in bytes, in order.
  void Reset(std::span<const std::uint8_t> widths);
  std::size_t FieldCount() const { return widths_.size(); }
  std::size_t RowCount() const { return rows_.size(); }

  // Keeps the file's bytes for the rows that point into them.
  void AttachFile(platform::FileBuffer file);
  std::span<const std::uint8_t> FileBytes() const { return file_.Bytes(); }
  void ReserveRows(std::size_t row_count) { rows_.reserve(row_count); }

  // A row whose field bytes start at fields_offset_bytes in the file and are all ASCII.
  void AppendFileRow(std::size_t fields_offset_bytes);
  // A row without any value (a row marked deleted in the file).
  void AppendEmptyRow();
  // A row of FieldCount() slots; read_from_bytes is where its field bytes start in the file
  // when it was decoded from there.
  void AppendRow(std::span<const Slot> row, std::optional<std::size_t> read_from_bytes = std::nullopt);
  void ReplaceRow(std::size_t row, std::span<const Slot> slots);
  void EraseRow(std::size_t row);

  // Slots for building a row: text copied into the arena, or bytes of the file.
  Slot Store(std::string_view text);
  Slot FileSlot(std::size_t offset_bytes, std::size_t length_bytes) const;
  // The arena itself, for decoding straight into it; FinishStore makes the slot of what
  // was appended since start_bytes.
  std::string& Arena() { return arena_; }
  Slot FinishStore(std::size_t start_bytes) const;

  // The value at (row, field), both from 0; nothing when the row has no value there.
  std::optional<std::string_view> Value(std::size_t row, std::size_t field) const;
  // All field bytes of a row unchanged since it was read (each field exactly its width).
  std::optional<std::string_view> FileRowBytes(std::size_t row) const;

 private:
  // Row entries: a file row, an empty row, or the index of the row's first slot.
  static constexpr std::uint64_t kFileRow = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kEmptyRow = std::uint64_t{1} << 62;

  // Slots per row: one per field, then one for the row's bytes in the file (or no value).
  std::size_t Stride() const { return widths_.size() + 1; }

  std::string_view FileText(std::size_t offset_bytes, std::size_t length_bytes) const;
  // Rewrites slots and arena without what replaced and erased rows left behind, once that
  // is most of them.
  void CompactIfWasteful();

  std::vector<std::uint8_t> widths_;
  std::vector<std::uint32_t> starts_;  // of each field within the row's field bytes
  std::size_t row_bytes_ = 0;          // all fields, without the flag byte
  platform::FileBuffer file_;
  std::vector<std::uint64_t> rows_;
  std::vector<Slot> slots_;
  std::string arena_;
  std::size_t dead_slots_ = 0;
  std::size_t dead_arena_bytes_ = 0;
};

}  // namespace table
