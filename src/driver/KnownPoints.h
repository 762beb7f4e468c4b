#pragma once
// The known points of a run, from its --points files, and how a line's name of a point finds
// one: by number first (SIMA point numbers), then by name.  Numbers restart in every file;
// a name or number that means different coordinates in two places is refused when a line
// uses it, never guessed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileBuffer.h"
#include "platform/Status.h"

namespace basMain {

// Plane X (north) and Y (east) in metres, as the file gives them.  The texts view storage
// that KnownPoints keeps (Keep).
struct KnownPoint {
  std::string_view number;  // the SIMA point number; empty in a point list
  std::string_view name;
  double northing_m = 0.0;
  double easting_m = 0.0;
  std::uint32_t file = 0;  // index of its file in KnownPoints
  std::uint32_t line = 0;  // physical line, from 1
  // The name a line stores: the point's name, or its number when it has none.
  std::string_view Shown() const { return name.empty() ? number : name; }
};

class KnownPoints {
 public:
  // Opens the next file's points; returns its index.
  std::uint32_t AddFile(std::string label);
  // Keeps the text the points of a file view, for as long as the points are known.
  void Keep(std::unique_ptr<const platform::FileBuffer> bytes) { kept_bytes_.push_back(std::move(bytes)); }
  void Keep(std::unique_ptr<const std::string> text) { kept_texts_.push_back(std::move(text)); }
  // Adds a point of the file last opened.  One file giving one key (a SIMA number; a point
  // list's name) twice with other coordinates is refused with the reason (the same point
  // given again is kept once).  Runs for every point of a large file: success allocates
  // nothing.
  [[nodiscard]] platform::Status Add(KnownPoint point);
  // Adds points of the file last opened, in order, each as Add does; refused(k, reason) is
  // told of each point refused.  The keys of a few points are looked up together, so that
  // their places in the tables come from memory at once rather than one after another.
  void AddAll(std::span<const KnownPoint> points,
              const std::function<void(std::size_t, const platform::Status&)>& refused);

  // Room for more points, so that a large file's points are not copied as they come.
  void Reserve(std::size_t more);
  bool Empty() const { return points_.empty(); }
  const KnownPoint& operator[](std::uint32_t index) const { return points_[index]; }
  const std::string& FileLabel(std::uint32_t file) const { return files_[file]; }
  // "job.sim:12", where the point is given.
  std::string Place(std::uint32_t index) const;

  // The point token names, or nullopt with the reason in problem ("no point "T9" in job.sim").
  std::optional<std::uint32_t> Find(std::string_view token, std::string& problem) const;
  // The point of file with the number (a SIMA block's vertex), or nullopt.
  std::optional<std::uint32_t> FindNumberInFile(std::string_view number, std::uint32_t file) const;

 private:
  static constexpr std::uint32_t kEnd = UINT32_MAX;
  // An open-addressing table of keys (numbers or names) to their chain of points: the
  // first point of the key, the rest linked through next.  It holds indexes only, so the
  // points may move as their vector grows, and costs no allocation per point.
  struct Slot {
    std::uint32_t tag = 0;  // the high half of the key's hash: most keys that differ differ here
    std::uint32_t first = kEnd;
  };
  struct Index {
    bool by_number = false;
    std::vector<Slot> slots;
    std::size_t used = 0;
    std::vector<std::uint32_t> next;  // one a point: the next point of the same key
    std::vector<std::uint32_t> last;  // one a point: of a chain's first point, its last one
  };
  static std::uint32_t Tag(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32U); }
  std::string_view Key(const Index& index, std::uint32_t point) const {
    return index.by_number ? points_[point].number : points_[point].name;
  }
  // The slot of key: its chain, or the empty slot where it would go (first == kEnd);
  // nullptr in an empty table.
  const Slot* Lookup(const Index& index, std::string_view key, std::size_t hash) const;
  // The same as a place in a table that is not empty.
  std::size_t SlotOf(const Index& index, std::string_view key, std::size_t hash) const;
  static constexpr std::size_t kNoSlot = SIZE_MAX;
  // Room for keys keys in all; slots found before are then still good when it had room.
  void MakeRoom(Index& index, std::size_t keys) const;
  // Add, with the hashes of the point's number and name.
  [[nodiscard]] platform::Status AddHashed(KnownPoint point, std::size_t number_hash, std::size_t name_hash);
  // Adds point to the chain of the slot at (kNoSlot: an empty key, no chain).
  static void Link(Index& index, std::size_t at, std::size_t hash, std::uint32_t point);

  std::vector<std::string> files_;
  std::vector<std::unique_ptr<const platform::FileBuffer>> kept_bytes_;
  std::vector<std::unique_ptr<const std::string>> kept_texts_;
  std::vector<KnownPoint> points_;
  Index by_number_{true, {}, 0, {}, {}};
  Index by_name_{false, {}, 0, {}, {}};
};

}  // namespace basMain
