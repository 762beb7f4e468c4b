#pragma once
// Reads the records of a SIMA file (the Japanese survey-data exchange format that total
// stations, data collectors and survey CAD write): the points (A01 between A00 and A99) and
// the parcel blocks (D00, one B01 per vertex, D99).  Takes the text already decoded to UTF-8;
// reads only, and says what is wrong with a record rather than guessing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace survey {

// Texts are views into the text read, which must outlive the records: a large job's
// points cost no copy of their names.

// One A01 record: plane X (north) and Y (east) in metres; H may be left empty.
struct SimaPoint {
  std::string_view number;
  std::string_view name;
  double northing_m = 0.0;
  double easting_m = 0.0;
  std::optional<double> height_m;
  std::uint32_t line = 0;  // physical line, from 1
};

// One B01 record: the vertex names its point by number (the name is a check only).
struct SimaVertex {
  std::string_view number;
  std::string_view name;
  std::uint32_t line = 0;
};

// One D00 ... D99 block, its vertices in file order.
struct SimaBlock {
  std::string_view number;
  std::string_view name;
  std::uint32_t line = 0;  // of the D00 record
  std::vector<SimaVertex> vertices;
};

// A reason tied to a line: FIELD names the record and field ("A01 X"), what says the rest.
struct SimaProblem {
  std::uint32_t line = 0;
  std::string field;
  std::string what;
};

struct SimaRecords {
  std::vector<SimaPoint> points;
  std::vector<SimaBlock> blocks;
  std::vector<SimaProblem> warnings;  // the records were read all the same
  std::vector<SimaProblem> errors;    // the file must not be used
};

// Longest record read; the instruments' records are a few dozen bytes, so a longer line is
// no SIMA record and is refused rather than held.
inline constexpr std::size_t kSimaMaxLineBytes = 4096;

// True when the text's first record is one a SIMA file starts with (G00, Z00 or A00).
bool LooksLikeSima(std::string_view text);

// Every record of text (one a line, CR LF or LF, comma-separated fields padded with blanks).
// G00 and Z00 records are skipped silently, other unknown types with one warning per type.
SimaRecords ReadSimaRecords(std::string_view text);
// The same, each point handed to take_point as it is read instead of kept in the records'
// points: a large job's points then go where they are used without a copy in between.
SimaRecords ReadSimaRecords(std::string_view text, const std::function<void(const SimaPoint&)>& take_point);
// How many point records (A01) text holds, counted quickly, so that room for them can be
// made before they are read.
std::size_t CountSimaPoints(std::string_view text);

}  // namespace survey
