#include "table/RowStore.h"

#include <algorithm>
#include <utility>

#include "table/TableError.h"

namespace table {
namespace {
// Below this much dead text a compaction is not worth its copy.
constexpr std::size_t kMinCompactBytes = std::size_t{1} << 20;
}  // namespace

void RowStore::Reset(std::span<const std::uint8_t> widths) {
  widths_.assign(widths.begin(), widths.end());
  starts_.clear();
  row_bytes_ = 0;
  for (std::uint8_t width : widths_) {
    starts_.push_back(static_cast<std::uint32_t>(row_bytes_));
    row_bytes_ += width;
  }
  file_ = platform::FileBuffer();
  std::vector<std::uint64_t>().swap(rows_);
  std::vector<Slot>().swap(slots_);
  std::string().swap(arena_);
  dead_slots_ = 0;
  dead_arena_bytes_ = 0;
}

void RowStore::AttachFile(platform::FileBuffer file) {
  if (file.size() > kMaxBytes) throw TableError("table file larger than 4 GiB");
  file_ = std::move(file);
}

void RowStore::AppendFileRow(std::size_t fields_offset_bytes) {
  rows_.push_back(kFileRow | fields_offset_bytes);
}

void RowStore::AppendEmptyRow() { rows_.push_back(kEmptyRow); }

void RowStore::AppendRow(std::span<const Slot> row, std::optional<std::size_t> read_from_bytes) {
  rows_.push_back(slots_.size());
  slots_.insert(slots_.end(), row.begin(), row.end());
  slots_.push_back(read_from_bytes ? FileSlot(*read_from_bytes, row_bytes_) : Slot{});
}

namespace {
std::size_t ArenaBytes(std::span<const RowStore::Slot> slots) {
  std::size_t total = 0;
  for (const RowStore::Slot& slot : slots) {
    if (slot.length_bytes != RowStore::kNoValue && (slot.length_bytes & RowStore::kInFile) == 0) {
      total += slot.length_bytes;
    }
  }
  return total;
}
}  // namespace

void RowStore::ReplaceRow(std::size_t row, std::span<const Slot> slots) {
  const std::uint64_t entry = rows_[row];
  if ((entry & (kFileRow | kEmptyRow)) == 0) {
    // Overwrite the row's own slots; only its arena text is left behind.
    const auto first = slots_.begin() + static_cast<std::ptrdiff_t>(entry);
    dead_arena_bytes_ += ArenaBytes({&*first, widths_.size()});
    std::copy(slots.begin(), slots.end(), first);
    slots_[entry + widths_.size()] = Slot{};  // changed: no longer the bytes read
  } else {
    AppendRow(slots);
    rows_[row] = rows_.back();
    rows_.pop_back();
  }
  CompactIfWasteful();
}

void RowStore::EraseRow(std::size_t row) {
  const std::uint64_t entry = rows_[row];
  if ((entry & (kFileRow | kEmptyRow)) == 0) {
    dead_slots_ += Stride();
    dead_arena_bytes_ += ArenaBytes({slots_.data() + entry, widths_.size()});
  }
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  CompactIfWasteful();
}

RowStore::Slot RowStore::Store(std::string_view text) {
  const std::size_t start = arena_.size();
  arena_.append(text);
  return FinishStore(start);
}

RowStore::Slot RowStore::FinishStore(std::size_t start_bytes) const {
  const std::size_t length = arena_.size() - start_bytes;
  if (arena_.size() > kMaxBytes || length >= kInFile) throw TableError("table text too large");
  return Slot{static_cast<std::uint32_t>(start_bytes), static_cast<std::uint32_t>(length)};
}

RowStore::Slot RowStore::FileSlot(std::size_t offset_bytes, std::size_t length_bytes) const {
  return Slot{static_cast<std::uint32_t>(offset_bytes), static_cast<std::uint32_t>(length_bytes) | kInFile};
}

std::string_view RowStore::FileText(std::size_t offset_bytes, std::size_t length_bytes) const {
  return {reinterpret_cast<const char*>(file_.Bytes().data()) + offset_bytes, length_bytes};
}

std::optional<std::string_view> RowStore::Value(std::size_t row, std::size_t field) const {
  const std::uint64_t entry = rows_[row];
  if ((entry & kFileRow) != 0) return FileText((entry & ~kFileRow) + starts_[field], widths_[field]);
  if ((entry & kEmptyRow) != 0) return std::nullopt;
  const Slot& slot = slots_[entry + field];
  if (slot.length_bytes == kNoValue) return std::nullopt;
  if ((slot.length_bytes & kInFile) != 0) return FileText(slot.offset_bytes, slot.length_bytes & ~kInFile);
  return std::string_view(arena_).substr(slot.offset_bytes, slot.length_bytes);
}

std::optional<std::string_view> RowStore::FileRowBytes(std::size_t row) const {
  const std::uint64_t entry = rows_[row];
  if ((entry & kFileRow) != 0) return FileText(entry & ~kFileRow, row_bytes_);
  if ((entry & kEmptyRow) != 0) return std::nullopt;
  const Slot& read_from = slots_[entry + widths_.size()];
  if (read_from.length_bytes == kNoValue) return std::nullopt;
  return FileText(read_from.offset_bytes, row_bytes_);
}

void RowStore::CompactIfWasteful() {
  const std::size_t dead_bytes = dead_slots_ * sizeof(Slot) + dead_arena_bytes_;
  if (dead_bytes < kMinCompactBytes || dead_bytes < (slots_.size() * sizeof(Slot) + arena_.size()) / 2)
    return;
  std::vector<Slot> live_slots;
  live_slots.reserve(slots_.size() - dead_slots_);
  std::string live_text;
  live_text.reserve(arena_.size() - dead_arena_bytes_);
  for (std::uint64_t& entry : rows_) {
    if ((entry & (kFileRow | kEmptyRow)) != 0) continue;
    const std::size_t first = live_slots.size();
    for (std::size_t f = 0; f < Stride(); ++f) {
      Slot slot = slots_[entry + f];
      if (slot.length_bytes != kNoValue && (slot.length_bytes & kInFile) == 0) {
        const std::size_t start = live_text.size();
        live_text.append(arena_, slot.offset_bytes, slot.length_bytes);
        slot.offset_bytes = static_cast<std::uint32_t>(start);
      }
      live_slots.push_back(slot);
    }
    entry = first;
  }
  slots_.swap(live_slots);
  arena_.swap(live_text);
  dead_slots_ = 0;
  dead_arena_bytes_ = 0;
}

}  // namespace table
