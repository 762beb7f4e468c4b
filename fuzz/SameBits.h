#pragma once
// Bitwise comparisons for round-trip checks: a NaN read from a file must come back with
// the same bits, which == cannot tell.

#include <cstring>

#include "shape/clsMainFileHeader.h"

namespace test::fuzz {

template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Field by field: the struct has padding, whose bytes a whole-object compare would see.
inline bool SameHeader(const clsMainFileHeader& a, const clsMainFileHeader& b) {
  return a.FileCode == b.FileCode && a.Dummy1 == b.Dummy1 && a.Dummy2 == b.Dummy2 && a.Dummy3 == b.Dummy3 &&
         a.Dummy4 == b.Dummy4 && a.Dummy5 == b.Dummy5 && a.FileLength == b.FileLength &&
         a.Version == b.Version && a.ShapeType == b.ShapeType && SameBits(a.Xmin, b.Xmin) &&
         SameBits(a.Ymin, b.Ymin) && SameBits(a.Xmax, b.Xmax) && SameBits(a.Ymax, b.Ymax) &&
         SameBits(a.Zmin, b.Zmin) && SameBits(a.Zmax, b.Zmax) && SameBits(a.Mmin, b.Mmin) &&
         SameBits(a.Mmax, b.Mmax);
}

}  // namespace test::fuzz
