#pragma once
// The rows of a table, stored by field position: one UTF-8 text arena for the whole table
// and one (offset, length) slot per row and field, so a table of a million rows costs two
// allocations instead of one string per value.  A slot can hold "no value", which is not
// the same as the empty text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class RowStore {
 public:
  struct Slot {
    std::uint32_t offset_bytes = 0;  // into the arena
    std::uint32_t length_bytes = kNoValue;
  };
  static constexpr std::uint32_t kNoValue = UINT32_MAX;
  // Largest arena the 32-bit offsets can address.
  static constexpr std::size_t kMaxArenaBytes = UINT32_MAX - 1;

  // Drops every row and fixes the number of fields per row.
  void Reset(std::size_t field_count);
  void Reserve(std::size_t row_count, std::size_t text_bytes);

  std::size_t FieldCount() const { return field_count_; }
  std::size_t RowCount() const { return field_count_ == 0 ? empty_rows_ : slots_.size() / field_count_; }

  // The value at (row, field), both from 0; nothing when the row has no value there.
  std::optional<std::string_view> Value(std::size_t row, std::size_t field) const;

  // Appends text to the arena and returns its slot (for building a row).
  Slot Store(std::string_view text);
  // The arena itself, for decoding straight into it; FinishStore makes the slot of what
  // was appended since start_bytes.
  std::string& Arena() { return arena_; }
  Slot FinishStore(std::size_t start_bytes) const;

  // A row of FieldCount() slots.
  void AppendRow(std::span<const Slot> row);
  void ReplaceRow(std::size_t row, std::span<const Slot> slots);
  void EraseRow(std::size_t row);

 private:
  void CheckArena() const;
  // Rewrites the arena without the text of replaced and erased rows once that is most of it.
  void CompactIfWasteful();

  std::size_t field_count_ = 0;
  std::size_t empty_rows_ = 0;  // row count of a table without fields
  std::string arena_;
  std::vector<Slot> slots_;
  std::size_t dead_bytes_ = 0;  // arena text no slot refers to any more
};
