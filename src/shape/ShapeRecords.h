#pragma once
// The record classes of the main file: the 8-byte record header and the shape contents
// (a point; a polyline or polygon).  clsMainRecordLine is a view onto clsMainFile's
// storage (the mapped file itself for a record as read): its Parts and Points stay valid
// until the file object next changes.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "common/Bytes.h"

class clsMainRecordHeader {
 public:
  std::int32_t RecordNo = 0;
  std::int32_t DataLength = 0;  // content length in 16-bit words

  bool operator==(const clsMainRecordHeader&) const = default;
};

class clsMainRecordPoint {
 public:
  std::int32_t ShapeType = 0;
  double X = 0.0;
  double Y = 0.0;
};

class clsPoint {
 public:
  double X = 0.0;
  double Y = 0.0;

  bool operator==(const clsPoint&) const = default;
};

namespace shape {

// How one item of a record array is stored: little-endian, at any alignment (a record's
// vertices in a file stand 4 bytes off an 8-byte boundary).
template <class T>
struct RecordItem;
template <>
struct RecordItem<std::int32_t> {
  static constexpr std::size_t kBytes = 4;
  static std::int32_t Read(const std::uint8_t* p) { return bytes::ReadI32LE(p); }
};
template <>
struct RecordItem<clsPoint> {
  static constexpr std::size_t kBytes = 16;
  static clsPoint Read(const std::uint8_t* p) {
    return clsPoint{bytes::ReadF64LE(p), bytes::ReadF64LE(p + 8)};
  }
};

// A read-only run of items in their file form, handed out by value.
template <class T>
class RecordArray {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    iterator() = default;
    explicit iterator(const std::uint8_t* at) : at_(at) {}
    T operator*() const { return RecordItem<T>::Read(at_); }
    iterator& operator++() {
      at_ += RecordItem<T>::kBytes;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    const std::uint8_t* at_ = nullptr;
  };

  RecordArray() = default;
  RecordArray(const std::uint8_t* bytes, std::size_t count) : bytes_(bytes), count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T operator[](std::size_t i) const { return RecordItem<T>::Read(bytes_ + i * RecordItem<T>::kBytes); }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[count_ - 1]; }
  RecordArray first(std::size_t n) const { return RecordArray(bytes_, n < count_ ? n : count_); }
  iterator begin() const { return iterator(bytes_); }
  iterator end() const { return iterator(bytes_ + count_ * RecordItem<T>::kBytes); }

 private:
  const std::uint8_t* bytes_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace shape

class clsMainRecordLine {
 public:
  std::int32_t ShapeType = 0;
  double Xmin = 0.0;
  double Xmax = 0.0;
  double Ymin = 0.0;
  double Ymax = 0.0;
  std::int32_t PartsCount = 0;
  std::int32_t PointsCount = 0;
  shape::RecordArray<std::int32_t> Parts;  // part starts, 0-based positions into Points
  shape::RecordArray<clsPoint> Points;
};
