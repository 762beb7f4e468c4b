#pragma once
// Finds the records of a main file (.shp) and decides whether the layer can be held.
//
// The rules, checked against GDAL 3.6 and pyshp 2.3 on the real layers of the corpus
// (tests/corpus); where the two disagree GDAL is followed and the exception is listed:
//  1. The file starts with the 100-byte header; its file code must be 9994 and its shape
//     type one the engine holds: 0 (null), 1 (point), 3 (polyline), 5 (polygon).  Other
//     types (8, 11, 13, 15, 18, 21, 23, 25, 28, 31: multipoint, Z, M, multipatch) are
//     refused with their name rather than read as something they are not.  (pyshp reads a
//     file with another file code, e.g. a dBASE table named .shp; GDAL refuses it, so do we.)
//  2. Records follow the header.  The next record starts 8 + 2 × content length bytes
//     after the current one: the content length, not the shape's counts, says where a
//     record ends, so padding inside a record (some writers add a few bytes) is kept and
//     skipped.  The header's file length is not used to find the end: reading runs to the
//     end of the file, and fewer than 8 bytes left over after the last record are ignored.
//  3. A record of shape type 0 is a null shape wherever it stands: a feature without
//     geometry, kept at its position.  Any other shape type must be the layer's.
//  4. A record is damaged when its content length is negative, runs past the end of the
//     file, or cannot hold what its shape type and counts announce (the shape type; a
//     point; the 44-byte fixed part; the part starts; the points), when a count is
//     negative, or when a part start lies outside the points or not after the one before
//     it (GDAL's own test), or the first part does not start at point 0.  Bytes its content length holds
//     beyond that are its padding.
//  5. The index (.shx) beside the file, when present, must agree: one entry per record,
//     each at the record's offset with the record's content length.  When they disagree
//     the index is trusted to say where the records are, as GDAL does: a writer that left
//     bytes between records (or a content length that undercounts them) is only found
//     through it, while the index is what every peer reads to find records.  A layer whose
//     two files disagree is still not read for editing: the session writes both back from
//     one set of records, which would not be the records the peers saw.
//  6. A damaged layer is refused whole (ReadMode::kWhole: the edit session, which would
//     write it back without its tail).  For looking only (ReadMode::kUpToDamage,
//     layerdump) the records before the damage are kept and the reason becomes a warning.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shape/clsMainFileHeader.h"

namespace shape {

enum class ReadMode { kWhole, kUpToDamage };

struct MainFileScan {
  bool ok = false;     // the layer can be read in the mode asked for
  std::string reason;  // why not
  // Where in the main file the refusal is, when it is about one place: the record (from 1)
  // and the byte (the header field, or the record's header).
  std::optional<std::int64_t> record;
  std::optional<std::uint64_t> byte;
  std::string warning;  // when ok: what was left out, or empty
  clsMainFileHeader header;
  std::size_t record_count = 0;  // records to keep, from the first
  // Where they start: at the offsets the index's first record_count entries give (true),
  // or at record_at's byte offsets in order (false; filled only then, so that a layer
  // whose index agrees is held without a table of its own).
  bool at_index_entries = false;
  std::vector<std::uint64_t> record_at;
};

// `shx` holds the bytes of the index beside the file, or nothing when there is none.
MainFileScan ScanMainFile(std::span<const std::uint8_t> shp, std::optional<std::span<const std::uint8_t>> shx,
                          ReadMode mode);

// "polyline" for 3, "multipatch" for 31, "unknown" for a number the format does not define.
const char* ShapeTypeName(std::int32_t shape_type);

}  // namespace shape
