// The floor of a batch, as a process of its own: what no run that records the lines of an
// input file can skip, each part as fast as plain C++ makes it, over both cores.  Reads the
// input into memory (read, not mapped), parses the coordinates (fast_float), computes every
// stored quantity with the program's own survey functions (both direction angles, both
// scale factors rounded to their six decimals, the reduced distance, the side length and the
// two conversions to latitude and longitude), formats the table's numbers (std::to_chars),
// and writes the layer's three files, each synced under a temporary name and renamed, then
// syncs the folder.  The files have the sizes of the program's layer; their headers are only
// shaped like a layer's (nothing reads them).
//
// usage: batch_floor INPUT FOLDER   (INPUT: USER START_NAME X Y END_NAME X Y a line, blanks)

#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "survey/LineQuantities.h"
#include "survey/PlaneToGeographic.h"

namespace {

constexpr std::int32_t kZone = 7;                // the benchmark's traverse lies in zone VII
constexpr std::size_t kShpHeaderBytes = 100;     // main file and index headers
constexpr std::size_t kShpRecordBytes = 8 + 80;  // record header, two-point polyline
constexpr std::size_t kShxRecordBytes = 8;       // offset and length
constexpr std::size_t kDbfHeaderBytes = 290;     // 32, eight 32-byte fields, end mark, end of file
constexpr std::size_t kDbfRowBytes = 127;        // flag, ID 10, names 20, angles 16, lengths 12, user 20
constexpr std::size_t kNameBytes = 20;

struct Line {
  std::string_view user, start_name, end_name;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // plane X (northing) and Y (easting), metres
  double start_angle = 0, end_angle = 0, side = 0, reduced = 0;
  double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
};

bool ReadAll(const char* path, std::string& bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + at, bytes.size() - at);
    if (got <= 0) return false;
    at += static_cast<std::size_t>(got);
  }
  return close(fd) == 0;
}

// The next blank-separated field of [at, end).
std::string_view Field(const char*& at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  const char* start = at;
  while (at < end && *at != ' ' && *at != '\t') ++at;
  return {start, static_cast<std::size_t>(at - start)};
}

double Number(std::string_view text) {
  double v = 0;
  fast_float::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// Rounded to decimals places through the shortest correct text and back.
double Rounded(double value, int decimals) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  double v = 0;
  fast_float::from_chars(text, end, v);
  return v;
}

// Parses and computes the lines of [begin, end) (whole lines).
void ParseAndCompute(const char* begin, const char* end, std::vector<Line>& lines) {
  lines.reserve(static_cast<std::size_t>(std::count(begin, end, '\n')) + 1);
  while (begin < end) {
    const char* eol =
        static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (eol == nullptr) eol = end;
    const char* at = begin;
    Line line;
    line.user = Field(at, eol);
    line.start_name = Field(at, eol);
    line.x1 = Number(Field(at, eol));
    line.y1 = Number(Field(at, eol));
    line.end_name = Field(at, eol);
    line.x2 = Number(Field(at, eol));
    line.y2 = Number(Field(at, eol));
    line.start_angle = survey::GetDirectionAngle(line.x1, line.y1, line.x2, line.y2);
    line.end_angle = survey::GetDirectionAngle(line.x2, line.y2, line.x1, line.y1);
    const double m1 = Rounded(survey::GetSyukusyakuKeisu(line.y1, kZone), 6);
    const double m2 = Rounded(survey::GetSyukusyakuKeisu(line.y2, kZone), 6);
    line.reduced = survey::CalcKyumen(line.x1, line.y1, line.x2, line.y2, m1, m2);
    line.side = Rounded(std::hypot(line.y2 - line.y1, line.x2 - line.x1), 3);
    const survey::PointConversion start = survey::ConvertPlaneToGeographic(line.x1, line.y1, kZone);
    const survey::PointConversion finish = survey::ConvertPlaneToGeographic(line.x2, line.y2, kZone);
    line.lat1 = start.point.Lat;
    line.lon1 = start.point.Lon;
    line.lat2 = finish.point.Lat;
    line.lon2 = finish.point.Lon;
    lines.push_back(line);
    begin = eol + 1;
  }
}

void PutBigEndian32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 3; i >= 0; --i, v >>= 8) at[i] = static_cast<std::uint8_t>(v);
}
void PutLittle32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, 4); }
void PutDouble(std::uint8_t* at, double v) { std::memcpy(at, &v, 8); }

// A number right-aligned in its field with the given decimals.
void PutFixed(std::uint8_t* at, std::size_t width, double value, int decimals) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  const auto n = std::min(width, static_cast<std::size_t>(end - text));
  std::memcpy(at + width - n, text, n);
}
void PutText(std::uint8_t* at, std::string_view text) {
  std::memcpy(at, text.data(), std::min(text.size(), kNameBytes));
}

// Encodes lines [first, first + lines.size()) into the three files' bytes.
void Encode(const std::vector<Line>& lines, std::size_t first, std::vector<std::uint8_t>& shp,
            std::vector<std::uint8_t>& shx, std::vector<std::uint8_t>& dbf) {
  constexpr std::uint32_t kContentWords = 80 / 2;
  constexpr std::uint32_t kPolyline = 3;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const Line& line = lines[k];
    const std::size_t n = first + k;
    std::uint8_t* r = shp.data() + kShpHeaderBytes + n * kShpRecordBytes;
    PutBigEndian32(r, static_cast<std::uint32_t>(n + 1));
    PutBigEndian32(r + 4, kContentWords);
    PutLittle32(r + 8, kPolyline);
    PutDouble(r + 12, std::min(line.lon1, line.lon2));
    PutDouble(r + 20, std::min(line.lat1, line.lat2));
    PutDouble(r + 28, std::max(line.lon1, line.lon2));
    PutDouble(r + 36, std::max(line.lat1, line.lat2));
    PutLittle32(r + 44, 1);
    PutLittle32(r + 48, 2);
    PutLittle32(r + 52, 0);
    PutDouble(r + 56, line.lon1);
    PutDouble(r + 64, line.lat1);
    PutDouble(r + 72, line.lon2);
    PutDouble(r + 80, line.lat2);
    std::uint8_t* x = shx.data() + kShpHeaderBytes + n * kShxRecordBytes;
    PutBigEndian32(x, static_cast<std::uint32_t>((kShpHeaderBytes + n * kShpRecordBytes) / 2));
    PutBigEndian32(x + 4, kContentWords);
    std::uint8_t* row = dbf.data() + kDbfHeaderBytes - 1 + n * kDbfRowBytes;
    std::memset(row, ' ', kDbfRowBytes);
    char id[24];
    const char* id_end = std::to_chars(id, id + sizeof id, n + 1).ptr;
    std::memcpy(row + 1 + 10 - (id_end - id), id, static_cast<std::size_t>(id_end - id));
    PutText(row + 11, line.start_name);
    PutFixed(row + 31, 16, line.start_angle, 10);
    PutText(row + 47, line.end_name);
    PutFixed(row + 67, 16, line.end_angle, 10);
    PutFixed(row + 83, 12, line.side, 3);
    PutFixed(row + 95, 12, line.reduced, 3);
    PutText(row + 107, line.user);
  }
}

// Writes bytes under a temporary name beside path, syncs and renames it over path.
bool WriteDurably(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
    if (put <= 0) return false;
    at += static_cast<std::size_t>(put);
  }
  return fsync(fd) == 0 && close(fd) == 0 && rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string input;
  if (!ReadAll(argv[1], input)) return 1;
  const std::string folder = argv[2];

  // Two halves at a line end; each core parses and computes its own.
  const char* begin = input.data();
  const char* end = begin + input.size();
  const char* middle = begin + input.size() / 2;
  while (middle < end && *middle != '\n') ++middle;
  if (middle < end) ++middle;
  std::array<std::vector<Line>, 2> halves;
  {
    std::thread second([&] { ParseAndCompute(middle, end, halves[1]); });
    ParseAndCompute(begin, middle, halves[0]);
    second.join();
  }
  const std::size_t count = halves[0].size() + halves[1].size();

  std::vector<std::uint8_t> shp(kShpHeaderBytes + count * kShpRecordBytes);
  std::vector<std::uint8_t> shx(kShpHeaderBytes + count * kShxRecordBytes);
  std::vector<std::uint8_t> dbf(kDbfHeaderBytes + count * kDbfRowBytes);
  for (std::vector<std::uint8_t>* header : {&shp, &shx}) {
    PutBigEndian32(header->data(), 9994);
    PutBigEndian32(header->data() + 24, static_cast<std::uint32_t>(header->size() / 2));
    PutLittle32(header->data() + 28, 1000);
    PutLittle32(header->data() + 32, 3);
  }
  dbf[0] = 3;
  PutLittle32(dbf.data() + 4, static_cast<std::uint32_t>(count));
  dbf[kDbfHeaderBytes - 2] = 0x0D;
  dbf.back() = 0x1A;
  {
    std::thread second([&] { Encode(halves[1], halves[0].size(), shp, shx, dbf); });
    Encode(halves[0], 0, shp, shx, dbf);
    second.join();
  }
  // The table on one core, the main file and its index on the other.
  bool table_written = false;
  std::thread table([&] { table_written = WriteDurably(folder + "/floor.dbf", dbf); });
  const bool shapes_written =
      WriteDurably(folder + "/floor.shp", shp) && WriteDurably(folder + "/floor.shx", shx);
  table.join();
  if (!shapes_written || !table_written) return 1;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return 1;
  close(dir);
  return 0;
}
