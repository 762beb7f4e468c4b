#pragma once
// The known points of a run, from its --points files, and how a line's name of a point finds
// one: by number first (SIMA point numbers), then by name.  Numbers restart in every file;
// a name or number that means different coordinates in two places is refused when a line
// uses it, never guessed.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace basMain {

// Plane X (north) and Y (east) in metres, as the file gives them.
struct KnownPoint {
  std::string number;  // the SIMA point number; empty in a point list
  std::string name;
  double northing_m = 0.0;
  double easting_m = 0.0;
  std::uint32_t file = 0;  // index of its file in KnownPoints
  std::uint32_t line = 0;  // physical line, from 1
  // The name a line stores: the point's name, or its number when it has none.
  std::string_view Shown() const { return name.empty() ? std::string_view(number) : std::string_view(name); }
};

class KnownPoints {
 public:
  // Opens the next file's points; returns its index.
  std::uint32_t AddFile(std::string label);
  // Adds a point of the file last opened.  One file giving one key (a SIMA number; a point
  // list's name) twice with other coordinates is refused: returns the reason (the same
  // point given again is kept once).
  std::optional<std::string> Add(KnownPoint point);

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
  struct Chain {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  using Index = std::unordered_map<std::string_view, Chain>;
  static constexpr std::uint32_t kEnd = UINT32_MAX;
  void Link(Index& index, std::vector<std::uint32_t>& next, std::string_view key, std::uint32_t point);

  std::vector<std::string> files_;
  std::deque<KnownPoint> points_;  // keys below view their texts, so they must not move
  Index by_number_;
  Index by_name_;
  std::vector<std::uint32_t> next_same_number_;
  std::vector<std::uint32_t> next_same_name_;
};

}  // namespace basMain
