#include "driver/KnownPoints.h"

#include <algorithm>
#include <array>
#include <functional>

#include "common/MessageText.h"
#include "common/NumberText.h"
#include "driver/ShownText.h"
#include "platform/Translation.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

bool SamePlace(const KnownPoint& a, const KnownPoint& b) {
  return a.northing_m == b.northing_m && a.easting_m == b.easting_m;
}

std::string Coordinates(const KnownPoint& point) {
  return "(X " + numtext::FormatGeneral(point.northing_m) + ", Y " + numtext::FormatGeneral(point.easting_m) +
         ")";
}

}  // namespace

void KnownPoints::Reserve(std::size_t more) {
  points_.reserve(points_.size() + more);
  for (Index* index : {&by_number_, &by_name_}) {
    index->next.reserve(points_.size() + more);
    index->last.reserve(points_.size() + more);
    MakeRoom(*index, index->used + more);
  }
}

std::uint32_t KnownPoints::AddFile(std::string label) {
  files_.push_back(std::move(label));
  return static_cast<std::uint32_t>(files_.size() - 1);
}

std::size_t KnownPoints::SlotOf(const Index& index, std::string_view key, std::size_t hash) const {
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = index.slots[i];
    if (slot.first == kEnd || (slot.tag == Tag(hash) && Key(index, slot.first) == key)) return i;
  }
}

const KnownPoints::Slot* KnownPoints::Lookup(const Index& index, std::string_view key,
                                             std::size_t hash) const {
  if (index.slots.empty()) return nullptr;
  return &index.slots[SlotOf(index, key, hash)];
}

void KnownPoints::MakeRoom(Index& index, std::size_t keys) const {
  // At most half full, so that a probe ends soon.
  if (keys * 2 <= index.slots.size()) return;
  constexpr std::size_t kFirstSlots = 64;
  std::size_t size = std::max(kFirstSlots, index.slots.size());
  while (size < keys * 2) size *= 2;
  std::vector<Slot> old = std::move(index.slots);
  index.slots.assign(size, Slot{});
  const std::size_t mask = index.slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.first == kEnd) continue;
    std::size_t i = std::hash<std::string_view>{}(Key(index, slot.first)) & mask;
    while (index.slots[i].first != kEnd) i = (i + 1) & mask;
    index.slots[i] = slot;
  }
}

void KnownPoints::Link(Index& index, std::size_t at, std::size_t hash, std::uint32_t point) {
  index.next.push_back(kEnd);
  index.last.push_back(kEnd);
  if (at == kNoSlot) return;
  Slot& slot = index.slots[at];
  if (slot.first == kEnd) {
    slot = Slot{Tag(hash), point};
    index.last[point] = point;
    ++index.used;
    return;
  }
  index.next[index.last[slot.first]] = point;
  index.last[slot.first] = point;
}

platform::Status KnownPoints::Add(KnownPoint point) {
  const std::hash<std::string_view> hasher;
  return AddHashed(point, hasher(point.number), hasher(point.name));
}

void KnownPoints::AddAll(std::span<const KnownPoint> points,
                         const std::function<void(std::size_t, const platform::Status&)>& refused) {
  // Enough slots asked for at once to keep the memory busy; few enough to stay in cache.
  constexpr std::size_t kAtOnce = 32;
  const std::hash<std::string_view> hasher;
  std::array<std::pair<std::size_t, std::size_t>, kAtOnce> hashes{};
  for (std::size_t first = 0; first < points.size(); first += kAtOnce) {
    const std::size_t count = std::min(kAtOnce, points.size() - first);
    // Room first: the slots looked up are then where the points go.
    MakeRoom(by_number_, by_number_.used + count);
    MakeRoom(by_name_, by_name_.used + count);
    for (std::size_t k = 0; k < count; ++k) {
      const KnownPoint& point = points[first + k];
      hashes[k] = {hasher(point.number), hasher(point.name)};
      __builtin_prefetch(&by_number_.slots[hashes[k].first & (by_number_.slots.size() - 1)]);
      __builtin_prefetch(&by_name_.slots[hashes[k].second & (by_name_.slots.size() - 1)]);
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (platform::Status problem = AddHashed(points[first + k], hashes[k].first, hashes[k].second);
          !problem.ok())
        refused(first + k, problem);
    }
  }
}

platform::Status KnownPoints::AddHashed(KnownPoint point, std::size_t number_hash, std::size_t name_hash) {
  point.file = static_cast<std::uint32_t>(files_.size() - 1);
  MakeRoom(by_number_, by_number_.used + 1);
  MakeRoom(by_name_, by_name_.used + 1);
  const std::size_t number_at =
      point.number.empty() ? kNoSlot : SlotOf(by_number_, point.number, number_hash);
  const std::size_t name_at = point.name.empty() ? kNoSlot : SlotOf(by_name_, point.name, name_hash);
  // Within one file the number is the key; a point list has names only.
  const bool by_number = !point.number.empty();
  const Index& index = by_number ? by_number_ : by_name_;
  const std::size_t key_at = by_number ? number_at : name_at;
  if (key_at != kNoSlot) {
    for (std::uint32_t k = index.slots[key_at].first; k != kEnd; k = index.next[k]) {
      const KnownPoint& other = points_[k];
      if (other.file != point.file) continue;
      if (SamePlace(other, point)) return {};
      const std::string_view key = Key(index, k);
      return platform::Status::Failure(
          Format(Tr(by_number ? N_("point number {1} is also given at {2} with other coordinates {3}; this "
                                   "line has {4}")
                              : N_("point {1} is also given at {2} with other coordinates {3}; this line has "
                                   "{4}")),
                 {ShownText(key), Place(k), Coordinates(other), Coordinates(point)}));
    }
  }
  const auto at = static_cast<std::uint32_t>(points_.size());
  points_.push_back(point);
  Link(by_number_, number_at, number_hash, at);
  Link(by_name_, name_at, name_hash, at);
  return {};
}

std::string KnownPoints::Place(std::uint32_t index) const {
  return files_[points_[index].file] + ":" + std::to_string(points_[index].line);
}

std::optional<std::uint32_t> KnownPoints::Find(std::string_view token, std::string& problem) const {
  const std::size_t hash = std::hash<std::string_view>{}(token);
  const Index* index = &by_number_;
  const Slot* found = Lookup(by_number_, token, hash);
  if (found == nullptr || found->first == kEnd) {
    index = &by_name_;
    found = Lookup(by_name_, token, hash);
  }
  if (found == nullptr || found->first == kEnd) {
    std::string files;
    for (std::size_t f = 0; f < files_.size(); ++f) files.append(f == 0 ? "" : Tr(" or ")).append(files_[f]);
    problem = Format(Tr("no point {1} in {2}"), {ShownText(token), files});
    return std::nullopt;
  }
  const std::uint32_t first = found->first;
  for (std::uint32_t k = index->next[first]; k != kEnd; k = index->next[k]) {
    if (!SamePlace(points_[first], points_[k])) {
      problem = Format(
          Tr("{1} means two points: {2} {3} and {4} {5}"),
          {ShownText(token), Place(first), Coordinates(points_[first]), Place(k), Coordinates(points_[k])});
      return std::nullopt;
    }
  }
  return first;
}

std::optional<std::uint32_t> KnownPoints::FindNumberInFile(std::string_view number,
                                                           std::uint32_t file) const {
  const Slot* found = Lookup(by_number_, number, std::hash<std::string_view>{}(number));
  if (found == nullptr) return std::nullopt;
  for (std::uint32_t k = found->first; k != kEnd; k = by_number_.next[k]) {
    if (points_[k].file == file) return k;
  }
  return std::nullopt;
}

}  // namespace basMain
