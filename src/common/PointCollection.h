#pragma once
// The vertices of a line or polygon in drawing order.  Positions count from 1 at this
// interface; the conversion to the vector's 0-based index happens here and only here.

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "common/MapPoint.h"

class PointCollection {
 public:
  PointCollection() = default;
  PointCollection(std::initializer_list<MapPoint> points) : points_(points) {}

  void Add(const MapPoint& point) { points_.push_back(point); }
  void Reserve(std::size_t count) { points_.reserve(count); }
  // Drops every point but keeps the storage: a collection filled again and again (a line
  // per batch line) allocates once.
  void Clear() { points_.clear(); }
  long Count() const { return static_cast<long>(points_.size()); }

  // The point at position (from 1); throws std::out_of_range outside 1..Count().
  const MapPoint& Item(long position) const {
    if (position < 1 || position > Count()) throw std::out_of_range("PointCollection position");
    return points_[static_cast<std::size_t>(position - 1)];
  }

  // In order of appending.
  auto begin() const { return points_.begin(); }
  auto end() const { return points_.end(); }

 private:
  std::vector<MapPoint> points_;
};
