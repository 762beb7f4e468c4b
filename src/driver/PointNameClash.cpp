#include "driver/PointNameClash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/LargeMemory.h"

namespace basMain {
namespace {

// A point of the run: line k's start is 2k, its end 2k + 1, so the order of the numbers is
// the order the points were given in, and the order clashes are told in.
struct GivenPoint {
  std::string_view name;
  double northing_m = 0.0;
  double easting_m = 0.0;
};

GivenPoint PointOf(const LineInput& line, std::uint64_t point) {
  if (point % 2 == 0) return {line.start_name, line.start_northing_m, line.start_easting_m};
  return {line.end_name, line.end_northing_m, line.end_easting_m};
}

// The names given so far, each to the first point given with it: open addressing with
// linear probing over one flat array of 8-byte slots, no allocation per name.  A slot holds
// 32 bits of the name's hash, compared before the name itself is read, and its first point.
class FirstPoints {
 public:
  // 32 bits of the name's hash.
  static std::uint32_t Hash(std::string_view name) {
    const std::uint64_t full_hash = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(full_hash ^ (full_hash >> kHashBits));
  }
  // Asks for the slot of hash to be fetched into the cache, as a name new to the table costs
  // a cache miss: a few dozen fetched at once wait for memory together.
  void Prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // The first point of given's name (whose Hash is hash), or nothing when the name is new
  // (point is then its first).  point_at(p) gives point p as given.
  template <typename PointAt>
  std::optional<GivenPoint> FindOrAdd(const GivenPoint& given, std::uint32_t hash, std::uint32_t point,
                                      const PointAt& point_at) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.point_after == 0) {
        slot = {hash, point + 1};
        ++size_;
        return std::nullopt;
      }
      if (slot.hash != hash) continue;
      first_point_ = slot.point_after - 1;
      GivenPoint first = point_at(first_point_);
      if (first.name == given.name) return first;
    }
  }
  // The point FindOrAdd found last.
  std::uint32_t first_point() const { return first_point_; }

 private:
  static constexpr int kHashBits = 32;
  // Enough for a short input without growing; a long one doubles a few times.
  static constexpr std::size_t kFirstSlots = 1024;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t point_after = 0;  // the first point + 1; 0 for a free slot
  };

  // Twice the slots, at most half of them taken: probes stay short.
  void Grow() {
    platform::LargeVector<Slot> old(std::max(kFirstSlots, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.point_after == 0) continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].point_after != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  platform::LargeVector<Slot> slots_;  // a power of two of them; large ones in large pages
  std::size_t size_ = 0;
  std::uint32_t first_point_ = 0;
};

}  // namespace

PointClashes FindPointClashes(std::size_t count, const std::function<LineInput(std::size_t)>& line_at,
                              std::size_t keep, double tolerance_m) {
  PointClashes found;
  // Inputs are read through 32-bit offsets, so no run gives this many points (a point's
  // number + 1 fits 32 bits below it).
  constexpr std::uint64_t kMostLines = std::uint64_t{1} << 31;
  if (count >= kMostLines) return found;
  const auto point_at = [&](std::uint64_t point) { return PointOf(line_at(point / 2), point); };
  FirstPoints names;
  // The points in the order given: the clashes come in the order they are told, so the first
  // keep of them are the ones kept.
  const auto look = [&](const GivenPoint& given, std::uint32_t hash, std::uint64_t point) {
    if (given.name.empty()) return;  // nameless points are no point of a name
    const std::optional<GivenPoint> first =
        names.FindOrAdd(given, hash, static_cast<std::uint32_t>(point), point_at);
    if (!first) return;
    const double distance_m =
        std::hypot(given.northing_m - first->northing_m, given.easting_m - first->easting_m);
    if (!(distance_m > tolerance_m)) return;
    ++found.count;
    if (found.first.size() < keep) {
      found.first.push_back({given.name, static_cast<std::size_t>(names.first_point() / 2),
                             static_cast<std::size_t>(point / 2), point % 2 == 1, distance_m});
    }
  };
  // Lines read a few at a time, each once for both its points, their slots fetched ahead.
  constexpr std::size_t kLinesAhead = 16;
  std::array<GivenPoint, 2 * kLinesAhead> given;
  std::array<std::uint32_t, 2 * kLinesAhead> hashes{};
  for (std::uint64_t begin = 0; begin < count; begin += kLinesAhead) {
    const std::size_t lines = std::min<std::uint64_t>(kLinesAhead, count - begin);
    for (std::size_t j = 0; j < lines; ++j) {
      const LineInput line = line_at(begin + j);
      given[2 * j] = {line.start_name, line.start_northing_m, line.start_easting_m};
      given[2 * j + 1] = {line.end_name, line.end_northing_m, line.end_easting_m};
    }
    for (std::size_t p = 0; p < 2 * lines; ++p) {
      hashes[p] = FirstPoints::Hash(given[p].name);
      names.Prefetch(hashes[p]);
    }
    for (std::size_t p = 0; p < 2 * lines; ++p) look(given[p], hashes[p], 2 * begin + p);
  }
  return found;
}

}  // namespace basMain
