// The floor of a batch, as a process of its own: what no run that records the lines of an
// input file can skip, each part as fast as plain C++ makes it, over both cores.  Reads the
// input into memory (read, not mapped), parses the coordinates (fast_float), computes every
// stored quantity with the program's own survey functions (both direction angles, both
// scale factors rounded to their six decimals, the reduced distance, the side length and the
// two conversions to latitude and longitude), formats the table's numbers (std::to_chars),
// and writes the layer's three files, each synced under a temporary name and renamed, then
// syncs the folder.  Each core takes half the lines and writes its blocks of records straight
// to their places in the files (pwrite), so nothing but the input is held whole.  The files
// have the sizes of the program's layer; their headers are only shaped like a layer's
// (nothing reads them).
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
#include <utility>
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

constexpr std::size_t kBlockLines = 16384;  // records encoded between two writes

// The three files, open under their temporary names.
struct Layer {
  int shp = -1, shx = -1, dbf = -1;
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

// Writes bytes at offset of fd, whole.
bool PutAt(int fd, const std::vector<std::uint8_t>& bytes, std::size_t size, std::size_t offset) {
  std::size_t at = 0;
  while (at < size) {
    const ssize_t put = pwrite(fd, bytes.data() + at, size - at, static_cast<off_t>(offset + at));
    if (put <= 0) return false;
    at += static_cast<std::size_t>(put);
  }
  return true;
}

// Parses, computes and writes the lines of [begin, end) (whole lines), the first of them
// line number first (from 0) of the layer.
bool Process(const char* begin, const char* end, std::size_t first, const Layer& layer) {
  constexpr std::uint32_t kContentWords = 80 / 2;
  constexpr std::uint32_t kPolyline = 3;
  std::vector<std::uint8_t> shp(kBlockLines * kShpRecordBytes);
  std::vector<std::uint8_t> shx(kBlockLines * kShxRecordBytes);
  std::vector<std::uint8_t> dbf(kBlockLines * kDbfRowBytes);
  std::size_t block_first = first;
  std::size_t k = 0;  // lines in the block
  const auto flush = [&] {
    const bool ok =
        PutAt(layer.shp, shp, k * kShpRecordBytes, kShpHeaderBytes + block_first * kShpRecordBytes) &&
        PutAt(layer.shx, shx, k * kShxRecordBytes, kShpHeaderBytes + block_first * kShxRecordBytes) &&
        PutAt(layer.dbf, dbf, k * kDbfRowBytes, kDbfHeaderBytes - 1 + block_first * kDbfRowBytes);
    block_first += k;
    k = 0;
    return ok;
  };
  while (begin < end) {
    const char* eol =
        static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (eol == nullptr) eol = end;
    const char* at = begin;
    const std::string_view user = Field(at, eol);
    const std::string_view start_name = Field(at, eol);
    const double x1 = Number(Field(at, eol));
    const double y1 = Number(Field(at, eol));
    const std::string_view end_name = Field(at, eol);
    const double x2 = Number(Field(at, eol));
    const double y2 = Number(Field(at, eol));
    begin = eol + 1;

    const double start_angle = survey::GetDirectionAngle(x1, y1, x2, y2);
    const double end_angle = survey::GetDirectionAngle(x2, y2, x1, y1);
    const double m1 = Rounded(survey::GetSyukusyakuKeisu(y1, kZone), 6);
    const double m2 = Rounded(survey::GetSyukusyakuKeisu(y2, kZone), 6);
    const double reduced = survey::CalcKyumen(x1, y1, x2, y2, m1, m2);
    const double side = Rounded(std::hypot(y2 - y1, x2 - x1), 3);
    const survey::GeographicPoint p1 = survey::ConvertPlaneToGeographic(x1, y1, kZone).point;
    const survey::GeographicPoint p2 = survey::ConvertPlaneToGeographic(x2, y2, kZone).point;

    const std::size_t n = block_first + k;
    std::uint8_t* r = shp.data() + k * kShpRecordBytes;
    PutBigEndian32(r, static_cast<std::uint32_t>(n + 1));
    PutBigEndian32(r + 4, kContentWords);
    PutLittle32(r + 8, kPolyline);
    PutDouble(r + 12, std::min(p1.Lon, p2.Lon));
    PutDouble(r + 20, std::min(p1.Lat, p2.Lat));
    PutDouble(r + 28, std::max(p1.Lon, p2.Lon));
    PutDouble(r + 36, std::max(p1.Lat, p2.Lat));
    PutLittle32(r + 44, 1);
    PutLittle32(r + 48, 2);
    PutLittle32(r + 52, 0);
    PutDouble(r + 56, p1.Lon);
    PutDouble(r + 64, p1.Lat);
    PutDouble(r + 72, p2.Lon);
    PutDouble(r + 80, p2.Lat);
    std::uint8_t* x = shx.data() + k * kShxRecordBytes;
    PutBigEndian32(x, static_cast<std::uint32_t>((kShpHeaderBytes + n * kShpRecordBytes) / 2));
    PutBigEndian32(x + 4, kContentWords);
    std::uint8_t* row = dbf.data() + k * kDbfRowBytes;
    std::memset(row, ' ', kDbfRowBytes);
    char id[24];
    const char* id_end = std::to_chars(id, id + sizeof id, n + 1).ptr;
    std::memcpy(row + 1 + 10 - (id_end - id), id, static_cast<std::size_t>(id_end - id));
    PutText(row + 11, start_name);
    PutFixed(row + 31, 16, start_angle, 10);
    PutText(row + 47, end_name);
    PutFixed(row + 67, 16, end_angle, 10);
    PutFixed(row + 83, 12, side, 3);
    PutFixed(row + 95, 12, reduced, 3);
    PutText(row + 107, user);
    if (++k == kBlockLines && !flush()) return false;
  }
  return flush();
}

// Opens path + ".tmp" for writing, empty.
int Create(const std::string& path) {
  return open((path + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Syncs and closes fd and renames path + ".tmp" over path.
bool Finish(int fd, const std::string& path) {
  return fsync(fd) == 0 && close(fd) == 0 && rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string input;
  if (!ReadAll(argv[1], input)) return 1;
  const std::string folder = argv[2];
  const std::string shp_path = folder + "/floor.shp", shx_path = folder + "/floor.shx",
                    dbf_path = folder + "/floor.dbf";

  // Two halves at a line end; each core parses, computes and writes its own.
  const char* begin = input.data();
  const char* end = begin + input.size();
  const char* middle = begin + input.size() / 2;
  while (middle < end && *middle != '\n') ++middle;
  if (middle < end) ++middle;
  const auto first_half = static_cast<std::size_t>(std::count(begin, middle, '\n'));
  const std::size_t count = first_half + static_cast<std::size_t>(std::count(middle, end, '\n')) +
                            (end > middle && end[-1] != '\n' ? 1 : 0);

  const Layer layer{Create(shp_path), Create(shx_path), Create(dbf_path)};
  if (layer.shp < 0 || layer.shx < 0 || layer.dbf < 0) return 1;
  std::vector<std::uint8_t> header(kDbfHeaderBytes, 0);
  for (const auto& [fd, records] :
       {std::pair{layer.shp, kShpRecordBytes}, std::pair{layer.shx, kShxRecordBytes}}) {
    PutBigEndian32(header.data(), 9994);
    PutBigEndian32(header.data() + 24, static_cast<std::uint32_t>((kShpHeaderBytes + count * records) / 2));
    PutLittle32(header.data() + 28, 1000);
    PutLittle32(header.data() + 32, 3);
    if (!PutAt(fd, header, kShpHeaderBytes, 0)) return 1;
  }
  std::fill(header.begin(), header.end(), 0);
  header[0] = 3;
  PutLittle32(header.data() + 4, static_cast<std::uint32_t>(count));
  header[kDbfHeaderBytes - 2] = 0x0D;
  header[kDbfHeaderBytes - 1] = 0x1A;  // the end-of-file mark, written after the last row
  if (!PutAt(layer.dbf, header, kDbfHeaderBytes - 1, 0) ||
      !PutAt(layer.dbf, {0x1A}, 1, kDbfHeaderBytes - 1 + count * kDbfRowBytes)) {
    return 1;
  }

  bool second_ok = false;
  std::thread second([&] { second_ok = Process(middle, end, first_half, layer); });
  const bool first_ok = Process(begin, middle, 0, layer);
  second.join();
  if (!first_ok || !second_ok) return 1;
  // The table synced on one core, the main file and its index on the other.
  bool table_ok = false;
  std::thread table([&] { table_ok = Finish(layer.dbf, dbf_path); });
  const bool shapes_ok = Finish(layer.shp, shp_path) && Finish(layer.shx, shx_path);
  table.join();
  if (!shapes_ok || !table_ok) return 1;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return 1;
  close(dir);
  return 0;
}
