#include "shape/MainFileReader.h"

#include <algorithm>

#include "common/Bytes.h"
#include "shape/ShapeCodec.h"
#include "shape/ShapeLayout.h"
#include "shape/clsIndexFile.h"

namespace shape {
namespace {

using namespace shape::layout;

constexpr std::int32_t kFileCode = 9994;  // the format's magic number, bytes 0..3 big-endian

struct Walk {
  std::vector<std::size_t> record_at;
  std::size_t parts = 0, points = 0, tail = 0;
  std::string damage;  // empty when every record read
};

void Keep(Walk& walk, std::size_t at, const codec::DecodedRecord& r) {
  walk.record_at.push_back(at);
  walk.parts += static_cast<std::size_t>(r.parts);
  walk.points += static_cast<std::size_t>(r.points);
  walk.tail += r.tail.size();
}

std::string RecordAt(std::size_t n, const std::string& codec_reason) {
  return "record " + std::to_string(n) + " " + codec_reason;
}

// Rule 2: from record to record by the content length.
Walk StepRecords(std::span<const std::uint8_t> shp, std::int32_t type) {
  Walk walk;
  codec::DecodedRecord r;
  for (std::size_t at = kFileHeaderBytes; shp.size() - at >= kRecordHeaderBytes;) {
    const std::string why = codec::DecodeRecord(shp, at, type, r);
    if (!why.empty()) {
      walk.damage = RecordAt(walk.record_at.size() + 1, why);
      break;
    }
    Keep(walk, at, r);
    at += kRecordHeaderBytes + 2 * static_cast<std::size_t>(r.header.DataLength);
  }
  return walk;
}

struct IndexEntry {
  std::int64_t at;  // bytes
  std::int32_t words;
};

// The entries of an index: those its file length announces and its bytes hold.
std::optional<std::vector<IndexEntry>> ReadIndex(std::span<const std::uint8_t> shx, std::string& why) {
  if (shx.size() < kFileHeaderBytes) {
    why = "its index is shorter than its 100-byte header";
    return std::nullopt;
  }
  const clsMainFileHeader header = ReadFileHeader(shx);
  if (header.FileCode != kFileCode) {
    why = "its index has file code " + std::to_string(header.FileCode) + ", not 9994";
    return std::nullopt;
  }
  const std::size_t present = (shx.size() - kFileHeaderBytes) / kIndexEntryBytes;
  const std::size_t count = std::min(present, static_cast<std::size_t>(AnnouncedIndexEntries(header.FileLength)));
  std::vector<IndexEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = shx.data() + kFileHeaderBytes + i * kIndexEntryBytes;
    entries.push_back(IndexEntry{std::int64_t{bytes::ReadI32BE(e + kIndexOffsetAt)} * 2,
                                 bytes::ReadI32BE(e + kIndexDataLengthAt)});
  }
  return entries;
}

// Where the index and the stepped records first disagree, or empty.
std::string Disagreement(std::span<const std::uint8_t> shp, const Walk& walk, const std::vector<IndexEntry>& index) {
  const std::size_t common = std::min(walk.record_at.size(), index.size());
  for (std::size_t i = 0; i < common; ++i) {
    const std::size_t at = walk.record_at[i];
    const std::int32_t words = bytes::ReadI32BE(shp.data() + at + kDataLengthAt);
    if (index[i].at != static_cast<std::int64_t>(at) || index[i].words != words) {
      return "record " + std::to_string(i + 1) + " at byte " + std::to_string(at) + " with content length " +
             std::to_string(words) + " words; its index has it at byte " + std::to_string(index[i].at) +
             " with " + std::to_string(index[i].words) + " words";
    }
  }
  if (walk.record_at.size() != index.size() || !walk.damage.empty()) {
    return "the main file holds " + std::to_string(walk.record_at.size()) + " records" +
           (walk.damage.empty() ? "" : " before its damage") + ", its index " + std::to_string(index.size());
  }
  return {};
}

// Rule 5: the records where the index puts them.
Walk IndexedRecords(std::span<const std::uint8_t> shp, std::int32_t type, const std::vector<IndexEntry>& index) {
  Walk walk;
  codec::DecodedRecord r;
  for (const IndexEntry& e : index) {
    const std::size_t n = walk.record_at.size() + 1;
    if (e.at < static_cast<std::int64_t>(kFileHeaderBytes) || e.at > static_cast<std::int64_t>(shp.size())) {
      walk.damage = "record " + std::to_string(n) + ": its index puts it at byte " + std::to_string(e.at) +
                    ", outside the main file";
      break;
    }
    const std::string why = codec::DecodeRecord(shp, static_cast<std::size_t>(e.at), type, r);
    if (!why.empty()) {
      walk.damage = RecordAt(n, why);
      break;
    }
    Keep(walk, static_cast<std::size_t>(e.at), r);
  }
  return walk;
}

MainFileScan Refuse(std::string reason) {
  MainFileScan scan;
  scan.reason = std::move(reason);
  return scan;
}

MainFileScan Accept(const clsMainFileHeader& header, Walk walk, std::string warning) {
  MainFileScan scan;
  scan.ok = true;
  scan.reason = std::move(warning);
  scan.header = header;
  scan.record_at = std::move(walk.record_at);
  scan.parts_total = walk.parts;
  scan.points_total = walk.points;
  scan.tail_total = walk.tail;
  return scan;
}

}  // namespace

const char* ShapeTypeName(std::int32_t shape_type) {
  switch (shape_type) {
    case 0: return "null";
    case 1: return "point";
    case 3: return "polyline";
    case 5: return "polygon";
    case 8: return "multipoint";
    case 11: return "point Z";
    case 13: return "polyline Z";
    case 15: return "polygon Z";
    case 18: return "multipoint Z";
    case 21: return "point M";
    case 23: return "polyline M";
    case 25: return "polygon M";
    case 28: return "multipoint M";
    case 31: return "multipatch";
    default: return "unknown";
  }
}

MainFileScan ScanMainFile(std::span<const std::uint8_t> shp, std::optional<std::span<const std::uint8_t>> shx,
                          ReadMode mode) {
  // Rule 1.
  if (shp.size() < kFileHeaderBytes) {
    return Refuse("shorter than its 100-byte header (" + std::to_string(shp.size()) + " bytes)");
  }
  const clsMainFileHeader header = ReadFileHeader(shp);
  if (header.FileCode != kFileCode) {
    return Refuse("file code " + std::to_string(header.FileCode) + " is not 9994: not a shape file");
  }
  const std::int32_t type = header.ShapeType;
  if (type != 0 && type != kShapePoint && type != kShapePolyline && type != kShapePolygon) {
    return Refuse("shape type " + std::to_string(type) + " (" + ShapeTypeName(type) +
                  ") is not held: only null, point, polyline and polygon layers are");
  }
  const bool whole = mode == ReadMode::kWhole;

  // Rules 2 to 4.
  Walk stepped = StepRecords(shp, type);
  if (!shx) {
    if (stepped.damage.empty()) return Accept(header, std::move(stepped), {});
    if (whole) return Refuse(stepped.damage);
    return Accept(header, std::move(stepped), "read up to the damage: " + stepped.damage);
  }

  // Rule 5.
  std::string index_trouble;
  const std::optional<std::vector<IndexEntry>> index = ReadIndex(*shx, index_trouble);
  if (!index) {
    if (whole) return Refuse(index_trouble);
    const std::string also = stepped.damage.empty() ? "" : "; read up to the damage: " + stepped.damage;
    return Accept(header, std::move(stepped), index_trouble + ", read without it" + also);
  }
  const std::string disagreement = Disagreement(shp, stepped, *index);
  if (disagreement.empty()) return Accept(header, std::move(stepped), {});
  Walk indexed = IndexedRecords(shp, type, *index);
  if (whole) {
    if (!indexed.damage.empty()) return Refuse(indexed.damage);
    return Refuse("the main file and its index disagree: " + disagreement);
  }
  std::string warning = "the main file and its index disagree (" + disagreement + "); read where the index says";
  if (!indexed.damage.empty()) warning += "; read up to the damage: " + indexed.damage;
  return Accept(header, std::move(indexed), warning);
}

}  // namespace shape
