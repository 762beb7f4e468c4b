#include "shape/MainFileReader.h"

#include <algorithm>

#include "common/Bytes.h"
#include "shape/ShapeCodec.h"
#include "shape/ShapeLayout.h"
#include "shape/clsIndexFile.h"

namespace shape {
namespace {

using namespace shape::layout;

// The entries of an index, read in place: those its file length announces and its bytes hold.
struct IndexView {
  const std::uint8_t* entries = nullptr;
  std::size_t count = 0;
  std::int64_t At(std::size_t i) const {  // bytes
    return std::int64_t{bytes::ReadI32BE(entries + i * kIndexEntryBytes + kIndexOffsetAt)} * 2;
  }
  std::int32_t Words(std::size_t i) const {
    return bytes::ReadI32BE(entries + i * kIndexEntryBytes + kIndexDataLengthAt);
  }
};

struct Walk {
  std::size_t count = 0;
  std::vector<std::uint64_t> record_at;  // only when asked for
  std::string damage;                    // empty when every record read
  // The damaged record's header, when the main file holds it (record count + 1).
  std::optional<std::size_t> damage_at;
  // The first record whose place or length the index gives otherwise.
  std::optional<std::size_t> mismatch;
  std::size_t mismatch_at = 0;
  std::int32_t mismatch_words = 0;
};

std::string RecordAt(std::size_t n, const std::string& codec_reason) {
  return "record " + std::to_string(n) + " " + codec_reason;
}

// Rule 2: from record to record by the content length, comparing each with its index entry
// when there is an index.
Walk StepRecords(std::span<const std::uint8_t> shp, std::int32_t type, const IndexView* index,
                 bool keep_offsets) {
  Walk walk;
  // Every record takes at least its header and a shape type: a bound on the count that the
  // bytes justify.  Reserved, not touched: only what is filled costs memory.
  if (keep_offsets) walk.record_at.reserve((shp.size() - kFileHeaderBytes) / (kRecordHeaderBytes + 4) + 1);
  codec::DecodedRecord r;
  for (std::size_t at = kFileHeaderBytes; shp.size() - at >= kRecordHeaderBytes;) {
    const std::string why = codec::DecodeRecord(shp, at, type, r);
    if (!why.empty()) {
      walk.damage = RecordAt(walk.count + 1, why);
      walk.damage_at = at;
      break;
    }
    if (index != nullptr && !walk.mismatch && walk.count < index->count &&
        (index->At(walk.count) != static_cast<std::int64_t>(at) ||
         index->Words(walk.count) != r.header.DataLength)) {
      walk.mismatch = walk.count;
      walk.mismatch_at = at;
      walk.mismatch_words = r.header.DataLength;
    }
    if (keep_offsets) walk.record_at.push_back(at);
    ++walk.count;
    at += kRecordHeaderBytes + 2 * static_cast<std::size_t>(r.header.DataLength);
  }
  return walk;
}

// The index's entries, or why it cannot be used.
std::optional<IndexView> ReadIndex(std::span<const std::uint8_t> shx, std::string& why) {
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
  const std::size_t count =
      std::min(present, static_cast<std::size_t>(AnnouncedIndexEntries(header.FileLength)));
  return IndexView{shx.data() + kFileHeaderBytes, count};
}

// Where the index and the stepped records first disagree, or empty.
std::string Disagreement(const Walk& walk, const IndexView& index) {
  if (walk.mismatch) {
    const std::size_t i = *walk.mismatch;
    return "record " + std::to_string(i + 1) + " at byte " + std::to_string(walk.mismatch_at) +
           " with content length " + std::to_string(walk.mismatch_words) +
           " words; its index has it at byte " + std::to_string(index.At(i)) + " with " +
           std::to_string(index.Words(i)) + " words";
  }
  if (walk.count != index.count || !walk.damage.empty()) {
    return "the main file holds " + std::to_string(walk.count) + " records" +
           (walk.damage.empty() ? "" : " before its damage") + ", its index " + std::to_string(index.count);
  }
  return {};
}

// Rule 5: the records where the index puts them.
Walk IndexedRecords(std::span<const std::uint8_t> shp, std::int32_t type, const IndexView& index) {
  Walk walk;
  codec::DecodedRecord r;
  for (std::size_t i = 0; i < index.count; ++i) {
    const std::size_t n = walk.count + 1;
    const std::int64_t at = index.At(i);
    if (at < static_cast<std::int64_t>(kFileHeaderBytes) || at > static_cast<std::int64_t>(shp.size())) {
      walk.damage = "record " + std::to_string(n) + ": its index puts it at byte " + std::to_string(at) +
                    ", outside the main file";
      break;
    }
    const std::string why = codec::DecodeRecord(shp, static_cast<std::size_t>(at), type, r);
    if (!why.empty()) {
      walk.damage = RecordAt(n, why);
      walk.damage_at = static_cast<std::size_t>(at);
      break;
    }
    ++walk.count;
  }
  return walk;
}

MainFileScan Refuse(std::string reason, std::optional<std::int64_t> record = {},
                    std::optional<std::uint64_t> byte = {}) {
  MainFileScan scan;
  scan.reason = std::move(reason);
  scan.record = record;
  scan.byte = byte;
  return scan;
}

// The refusal of a layer for the damage a walk met: the record after the last one read.
MainFileScan RefuseDamage(const Walk& walk) {
  return Refuse(walk.damage, static_cast<std::int64_t>(walk.count) + 1, walk.damage_at);
}

MainFileScan Accept(const clsMainFileHeader& header, Walk walk, bool at_index_entries, std::string warning) {
  MainFileScan scan;
  scan.ok = true;
  scan.warning = std::move(warning);
  scan.header = header;
  scan.record_count = walk.count;
  scan.at_index_entries = at_index_entries;
  if (!at_index_entries) scan.record_at = std::move(walk.record_at);
  return scan;
}

}  // namespace

const char* ShapeTypeName(std::int32_t shape_type) {
  switch (shape_type) {
    case 0:
      return "null";
    case 1:
      return "point";
    case 3:
      return "polyline";
    case 5:
      return "polygon";
    case 8:
      return "multipoint";
    case 11:
      return "point Z";
    case 13:
      return "polyline Z";
    case 15:
      return "polygon Z";
    case 18:
      return "multipoint Z";
    case 21:
      return "point M";
    case 23:
      return "polyline M";
    case 25:
      return "polygon M";
    case 28:
      return "multipoint M";
    case 31:
      return "multipatch";
    default:
      return "unknown";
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
    return Refuse("file code " + std::to_string(header.FileCode) + " is not 9994: not a shape file", {},
                  kFileCodeAt);
  }
  const std::int32_t type = header.ShapeType;
  if (type != 0 && type != kShapePoint && type != kShapePolyline && type != kShapePolygon) {
    return Refuse("shape type " + std::to_string(type) + " (" + ShapeTypeName(type) +
                      ") is not held: only null, point, polyline and polygon layers are",
                  {}, kShapeTypeAt);
  }
  const bool whole = mode == ReadMode::kWhole;

  // Rule 5's index, when there is one: the records are then compared with it as they are
  // stepped through, and stand where its entries say when the two agree.
  std::string index_trouble;
  std::optional<IndexView> index;
  if (shx) index = ReadIndex(*shx, index_trouble);
  if (shx && !index && whole) return Refuse(index_trouble);

  // Rules 2 to 4.
  Walk stepped = StepRecords(shp, type, index ? &*index : nullptr, !index);
  if (!shx) {
    if (stepped.damage.empty()) return Accept(header, std::move(stepped), false, {});
    if (whole) return RefuseDamage(stepped);
    // The warning is made before the walk is moved: the order in which a call's arguments
    // are evaluated is unspecified.
    std::string warning = "read up to the damage: " + stepped.damage;
    return Accept(header, std::move(stepped), false, std::move(warning));
  }
  if (!index) {
    // Looking only: stepped again, keeping the places, since the index cannot give them.
    Walk kept = StepRecords(shp, type, nullptr, true);
    const std::string also = kept.damage.empty() ? "" : "; read up to the damage: " + kept.damage;
    return Accept(header, std::move(kept), false, index_trouble + ", read without it" + also);
  }

  // Rule 5.
  const std::string disagreement = Disagreement(stepped, *index);
  if (disagreement.empty()) return Accept(header, std::move(stepped), true, {});
  Walk indexed = IndexedRecords(shp, type, *index);
  if (whole) {
    if (!indexed.damage.empty()) return RefuseDamage(indexed);
    // A record in the wrong place is refused at the place the main file has it.
    std::optional<std::int64_t> record;
    std::optional<std::uint64_t> byte;
    if (stepped.mismatch) {
      record = static_cast<std::int64_t>(*stepped.mismatch) + 1;
      byte = stepped.mismatch_at;
    }
    return Refuse("the main file and its index disagree: " + disagreement, record, byte);
  }
  std::string warning =
      "the main file and its index disagree (" + disagreement + "); read where the index says";
  if (!indexed.damage.empty()) warning += "; read up to the damage: " + indexed.damage;
  return Accept(header, std::move(indexed), true, warning);
}

}  // namespace shape
