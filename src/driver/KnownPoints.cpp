#include "driver/KnownPoints.h"

#include "common/NumberText.h"

namespace basMain {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool SamePlace(const KnownPoint& a, const KnownPoint& b) {
  return a.northing_m == b.northing_m && a.easting_m == b.easting_m;
}

std::string Coordinates(const KnownPoint& point) {
  return "(X " + numtext::FormatGeneral(point.northing_m) + ", Y " + numtext::FormatGeneral(point.easting_m) +
         ")";
}

}  // namespace

std::uint32_t KnownPoints::AddFile(std::string label) {
  files_.push_back(std::move(label));
  return static_cast<std::uint32_t>(files_.size() - 1);
}

void KnownPoints::Link(Index& index, std::vector<std::uint32_t>& next, std::string_view key,
                       std::uint32_t point) {
  next.push_back(kEnd);
  if (key.empty()) return;
  const auto [found, is_new] = index.try_emplace(key, Chain{point, point});
  if (is_new) return;
  next[found->second.last] = point;
  found->second.last = point;
}

std::optional<std::string> KnownPoints::Add(KnownPoint point) {
  point.file = static_cast<std::uint32_t>(files_.size() - 1);
  // Within one file the number is the key; a point list has names only.
  const bool by_number = !point.number.empty();
  const std::string_view key = by_number ? std::string_view(point.number) : std::string_view(point.name);
  const Index& index = by_number ? by_number_ : by_name_;
  const std::vector<std::uint32_t>& next = by_number ? next_same_number_ : next_same_name_;
  if (const auto found = index.find(key); found != index.end()) {
    for (std::uint32_t k = found->second.first; k != kEnd; k = next[k]) {
      const KnownPoint& other = points_[k];
      if (other.file != point.file) continue;
      if (SamePlace(other, point)) return std::nullopt;
      return std::string(by_number ? "point number " : "point ") + Quoted(key) + " is also given at " +
             Place(k) + " with other coordinates " + Coordinates(other) + "; this line has " +
             Coordinates(point);
    }
  }
  const auto at = static_cast<std::uint32_t>(points_.size());
  points_.push_back(std::move(point));
  const KnownPoint& stored = points_.back();
  Link(by_number_, next_same_number_, stored.number, at);
  Link(by_name_, next_same_name_, stored.name, at);
  return std::nullopt;
}

std::string KnownPoints::Place(std::uint32_t index) const {
  return files_[points_[index].file] + ":" + std::to_string(points_[index].line);
}

std::optional<std::uint32_t> KnownPoints::Find(std::string_view token, std::string& problem) const {
  const Index* index = &by_number_;
  const std::vector<std::uint32_t>* next = &next_same_number_;
  auto found = by_number_.find(token);
  if (found == by_number_.end()) {
    index = &by_name_;
    next = &next_same_name_;
    found = by_name_.find(token);
  }
  if (found == index->end()) {
    problem = "no point " + Quoted(token) + " in ";
    for (std::size_t f = 0; f < files_.size(); ++f) problem.append(f == 0 ? "" : " or ").append(files_[f]);
    return std::nullopt;
  }
  const std::uint32_t first = found->second.first;
  for (std::uint32_t k = (*next)[first]; k != kEnd; k = (*next)[k]) {
    if (!SamePlace(points_[first], points_[k])) {
      problem = Quoted(token) + " means two points: " + Place(first) + " " + Coordinates(points_[first]) +
                " and " + Place(k) + " " + Coordinates(points_[k]);
      return std::nullopt;
    }
  }
  return first;
}

std::optional<std::uint32_t> KnownPoints::FindNumberInFile(std::string_view number,
                                                           std::uint32_t file) const {
  const auto found = by_number_.find(number);
  if (found == by_number_.end()) return std::nullopt;
  for (std::uint32_t k = found->second.first; k != kEnd; k = next_same_number_[k]) {
    if (points_[k].file == file) return k;
  }
  return std::nullopt;
}

}  // namespace basMain
