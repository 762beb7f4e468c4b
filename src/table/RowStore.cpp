#include "table/RowStore.h"

#include <algorithm>

#include "table/TableError.h"

namespace {
// Below this much dead text a compaction is not worth its copy.
constexpr std::size_t kMinCompactBytes = std::size_t{1} << 20;
}  // namespace

void RowStore::Reset(std::size_t field_count) {
  field_count_ = field_count;
  empty_rows_ = 0;
  dead_bytes_ = 0;
  std::string().swap(arena_);
  std::vector<Slot>().swap(slots_);
}

void RowStore::Reserve(std::size_t row_count, std::size_t text_bytes) {
  slots_.reserve(row_count * field_count_);
  arena_.reserve(std::min(text_bytes, kMaxArenaBytes));
}

std::optional<std::string_view> RowStore::Value(std::size_t row, std::size_t field) const {
  const Slot& slot = slots_[row * field_count_ + field];
  if (slot.length_bytes == kNoValue) return std::nullopt;
  return std::string_view(arena_).substr(slot.offset_bytes, slot.length_bytes);
}

void RowStore::CheckArena() const {
  if (arena_.size() > kMaxArenaBytes) throw TableError("table text exceeds 4 GiB");
}

RowStore::Slot RowStore::Store(std::string_view text) {
  const std::size_t start = arena_.size();
  arena_.append(text);
  return FinishStore(start);
}

RowStore::Slot RowStore::FinishStore(std::size_t start_bytes) const {
  CheckArena();
  return Slot{static_cast<std::uint32_t>(start_bytes), static_cast<std::uint32_t>(arena_.size() - start_bytes)};
}

void RowStore::AppendRow(std::span<const Slot> row) {
  if (field_count_ == 0) {
    ++empty_rows_;
    return;
  }
  slots_.insert(slots_.end(), row.begin(), row.end());
}

namespace {
std::size_t TextBytes(std::span<const RowStore::Slot> slots) {
  std::size_t total = 0;
  for (const RowStore::Slot& slot : slots) {
    if (slot.length_bytes != RowStore::kNoValue) total += slot.length_bytes;
  }
  return total;
}
}  // namespace

void RowStore::ReplaceRow(std::size_t row, std::span<const Slot> slots) {
  if (field_count_ == 0) return;
  const auto first = slots_.begin() + static_cast<std::ptrdiff_t>(row * field_count_);
  dead_bytes_ += TextBytes({&*first, field_count_});
  std::copy(slots.begin(), slots.end(), first);
  CompactIfWasteful();
}

void RowStore::EraseRow(std::size_t row) {
  if (field_count_ == 0) {
    --empty_rows_;
    return;
  }
  const auto first = slots_.begin() + static_cast<std::ptrdiff_t>(row * field_count_);
  dead_bytes_ += TextBytes({&*first, field_count_});
  slots_.erase(first, first + static_cast<std::ptrdiff_t>(field_count_));
  CompactIfWasteful();
}

void RowStore::CompactIfWasteful() {
  if (dead_bytes_ < kMinCompactBytes || dead_bytes_ < arena_.size() / 2) return;
  std::string live;
  live.reserve(arena_.size() - dead_bytes_);
  for (Slot& slot : slots_) {
    if (slot.length_bytes == kNoValue) continue;
    const std::size_t start = live.size();
    live.append(arena_, slot.offset_bytes, slot.length_bytes);
    slot.offset_bytes = static_cast<std::uint32_t>(start);
  }
  arena_.swap(live);
  dead_bytes_ = 0;
}
