// A whole layer of 1,000,000 two-point polylines with the product's eight-field table
// (.shp, .shx, .dbf): our load and our durable write, each against the floor of the machine
// measured in the same run, and against shapelib doing the same work.
//
//   load floor:  map each of the three files read-only and read one byte of every page;
//   write floor: write the same bytes from buffers already in memory to new files and sync
//                each one.
// Goals: load <= 3x its floor and <= 0.15x shapelib's read; write <= 3x its floor and
// <= 0.05x shapelib's write (shapelib neither syncs nor replaces by rename).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "shape/clsMainFileHeader.h"
#include "table/clsDbfFile.h"

#ifdef SL_HAVE_SHAPELIB
#include <shapefil.h>
#endif

namespace {

// Each layer holds exactly this many lines; Load and the shapelib load abort when any of the three
// files reports another count.
constexpr int kRecords = 1'000'000;
constexpr std::int32_t kShapePolyline = 3;
constexpr double kStepDegrees = 1e-3;  // from the first point of a line to its second
// Start points lie on a 1000 by 1000 grid with a 1e-4 degree spacing: i % 1000 picks the column
// and i / 1000 the row. For example, i = 1234 starts at (137.0234, 36.0001), and its line ends
// 1e-3 degrees further along both axes.
double X0(int i) { return 137.0 + (i % 1000) * 1e-4; }
double Y0(int i) { return 36.0 + (i / 1000) * 1e-4; }

// One dBASE field descriptor. WriteEmptyLayer writes width and decimals into single bytes, and
// BM_ShapelibWrite passes them to DBFAddField.
struct Column {
  const char* name;
  char type;
  int width;
  int decimals;
};
// The product's table: ID N(10,0), S_KIJYUN C(20), S_HEIKIN N(16,10), E_KIJYUN C(20),
// E_HEIKIN N(16,10), HENCYO N(12,3), KYUMEN N(12,3), USER C(20).
constexpr Column kColumns[] = {{"ID", 'N', 10, 0},       {"S_KIJYUN", 'C', 20, 0},  {"S_HEIKIN", 'N', 16, 10},
                               {"E_KIJYUN", 'C', 20, 0}, {"E_HEIKIN", 'N', 16, 10}, {"HENCYO", 'N', 12, 3},
                               {"KYUMEN", 'N', 12, 3},   {"USER", 'C', 20, 0}};
// The order .shp, .shx, .dbf is shared by LayerBytes, both floors and BM_OurWrite, so an index i
// names the same file everywhere.
constexpr const char* kExtensions[] = {".shp", ".shx", ".dbf"};

// The folder is made once, on the first call, by the static initializer. mkdtemp replaces the
// XXXXXX in place and the process aborts if it fails. The exit handler calls Folder() again, which
// only returns the finished static.
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/sl_bench_layer_XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::string(name);
  }();
  return folder;
}
std::string Base() { return Folder() + "/kobrant"; }

// Seconds on the steady clock. Only the difference of two calls means anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// printf-style fixed text, used for the table values handed to clsDbfFile::Add.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Writes a layer with no records for PrepareLayer to fill. The .shp and .shx get the same 100-byte
// header, with a file length of just the header. The .dbf gets a 32-byte header, one descriptor
// per column, 0x0D and 0x1A, and a record count of zero.
void WriteEmptyLayer(const std::string& base) {
  clsMainFileHeader header;
  header.FileCode = 9994;
  header.FileLength = shape::kFileHeaderWords;
  header.Version = 1000;
  header.ShapeType = kShapePolyline;
  std::vector<std::uint8_t> bytes(shape::kFileHeaderBytes);
  shape::WriteFileHeader(header, bytes);
  for (const char* ext : {".shp", ".shx"}) {
    std::ofstream(base + ext, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
  }
  std::string table(32, '\0');
  table[0] = 0x03;
  // 33 + 32 * 8 = 289 bytes: the 32-byte header, eight descriptors and the 0x0D terminator. The
  // 0x1A after it is not counted.
  const int header_length = 33 + 32 * static_cast<int>(std::size(kColumns));
  int record_length = 1;
  // 1 + 10 + 20 + 16 + 20 + 16 + 12 + 12 + 20 = 127 bytes, where the leading 1 is the deletion
  // flag byte.
  for (const Column& c : kColumns) record_length += c.width;
  // Header and record lengths are stored little-endian, low byte first.
  table[8] = static_cast<char>(header_length & 0xFF), table[9] = static_cast<char>(header_length >> 8);
  table[10] = static_cast<char>(record_length & 0xFF), table[11] = static_cast<char>(record_length >> 8);
  table[29] = 0x13;
  for (const Column& c : kColumns) {
    std::string descriptor(32, '\0');
    // The name is copied without its terminator. The descriptor starts all zero, so the rest of
    // the name area stays zero.
    std::memcpy(descriptor.data(), c.name, std::strlen(c.name));
    descriptor[11] = c.type;
    descriptor[16] = static_cast<char>(c.width);
    descriptor[17] = static_cast<char>(c.decimals);
    table += descriptor;
  }
  table += "\x0D\x1A";
  std::ofstream(base + ".dbf", std::ios::binary) << table;
}

// The layer on disk, built once through the engine's own add operations.
void PrepareLayer() {
  // The layer is built once per process, whichever benchmark runs first. Any failure aborts the
  // whole run.
  static const bool done = [] {
    const std::string base = Base();
    WriteEmptyLayer(base);
    clsMainFile main;
    clsIndexFile index;
    clsDbfFile table;
    if (!main.Init(base + ".shp") || !main.FileRead() || !index.Init(base + ".shx") || !index.FileRead() ||
        !table.Init(base + ".dbf") || !table.FileRead()) {
      std::abort();
    }
    // Each line goes into the main file first, and the result of AddLine is what the index
    // records.
    for (int i = 0; i < kRecords; ++i) {
      const PointCollection line{{X0(i), Y0(i)}, {X0(i) + kStepDegrees, Y0(i) + kStepDegrees}};
      if (!index.Add(main.AddLine(line))) std::abort();
      // Attributes are given as tab-separated NAME=value pairs with no ID. The values vary with i
      // so that rows differ.
      const std::string attr =
          "S_KIJYUN=P" + std::to_string(i) + "\tS_HEIKIN=" + Fixed(123.4567890123 + i * 1e-6, 10) +
          "\tE_KIJYUN=P" + std::to_string(i + 1) + "\tE_HEIKIN=" + Fixed(303.4567890123 - i * 1e-6, 10) +
          "\tHENCYO=" + Fixed(1234.5678 + i % 1000, 3) + "\tKYUMEN=" + Fixed(1234.4321 + i % 1000, 3) +
          "\tUSER=surveyor" + std::to_string(i % 7);
      if (!table.Add(attr)) std::abort();
    }
    // GetBound runs before the writes. SetOffset and SetBound must then come before
    // index.FileWrite, because the index takes its bound from the main file's header.
    main.GetBound();
    if (!main.FileWrite() || !index.SetOffset() || !index.SetBound(main.FileHeader()) || !index.FileWrite() ||
        !table.FileWrite()) {
      std::abort();
    }
    return true;
  }();
  (void)done;
}

// Total size of the three files, printed in the summary.
std::size_t LayerBytes() {
  std::size_t total = 0;
  for (const char* ext : kExtensions) total += std::filesystem::file_size(Base() + ext);
  return total;
}

// Fastest iteration of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& Best() {
  // Maps a benchmark name to its fastest iteration in seconds. It is filled by Record and read by
  // PrintSummary after every benchmark has run.
  static std::map<std::string, double> best;
  return best;
}
// Reports the manual time to the library. emplace adds the first time seen for a name, and later
// times replace it only when they are smaller.
void Record(benchmark::State& state, const std::string& name, double seconds) {
  state.SetIterationTime(seconds);
  auto [it, inserted] = Best().emplace(name, seconds);
  if (!inserted && seconds < it->second) it->second = seconds;
}

struct Layer {
  clsMainFile main;
  clsIndexFile index;
  clsDbfFile table;
};

// Aborts rather than returning false. A timed load therefore always covers every record of all
// three files.
void Load(Layer& layer, const std::string& base) {
  if (!layer.main.Init(base + ".shp") || !layer.main.FileRead() || !layer.index.Init(base + ".shx") ||
      !layer.index.FileRead() || !layer.table.Init(base + ".dbf") || !layer.table.FileRead()) {
    std::abort();
  }
  if (layer.main.RecordCount() != kRecords || layer.index.EntryCount() != kRecords ||
      layer.table.RowCount() != kRecords) {
    std::abort();
  }
}

// Maps each file and reads one byte per page through a volatile pointer, so each page is really
// touched. Open, mmap, munmap and close all fall inside the timed span. With 4096-byte pages, the
// 88,000,100-byte .shp needs 21,485 reads.
void BM_FloorLoad(benchmark::State& state) {
  PrepareLayer();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (auto _ : state) {
    const double start = Now();
    unsigned sum = 0;
    for (const char* ext : kExtensions) {
      const int fd = open((Base() + ext).c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      if (fd < 0 || fstat(fd, &info) != 0) std::abort();
      const auto size = static_cast<std::size_t>(info.st_size);
      void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map == MAP_FAILED) std::abort();
      const auto* bytes = static_cast<const volatile std::uint8_t*>(map);
      for (std::size_t at = 0; at < size; at += page) sum += bytes[at];
      munmap(map, size);
      close(fd);
    }
    benchmark::DoNotOptimize(sum);
    Record(state, "floor load", Now() - start);
  }
}
BENCHMARK(BM_FloorLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Record is called inside the block, before the Layer is destroyed, so its teardown is not timed.
void BM_OurLoad(benchmark::State& state) {
  PrepareLayer();
  for (auto _ : state) {
    const double start = Now();
    {
      Layer layer;
      Load(layer, Base());
      // Uses a value from the loaded records so that the load cannot be optimized away.
      benchmark::DoNotOptimize(layer.main.LineRecord(kRecords)->Points[1].X);
      Record(state, "ours load", Now() - start);
    }
  }
}
BENCHMARK(BM_OurLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The prepared files are read into memory before timing, so the loop measures only writes and
// syncs.
void BM_FloorWrite(benchmark::State& state) {
  PrepareLayer();
  // The same bytes, in memory and touched before the clock starts.
  std::vector<std::vector<char>> files;
  for (const char* ext : kExtensions) {
    std::ifstream in(Base() + ext, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (auto _ : state) {
    const double start = Now();
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string path = Folder() + "/floor" + kExtensions[i];
      // Removing the old copy first makes each iteration write to a new file rather than
      // truncating a used one.
      unlink(path.c_str());
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 || write(fd, files[i].data(), files[i].size()) != static_cast<ssize_t>(files[i].size()) ||
          fsync(fd) != 0 || close(fd) != 0) {
        std::abort();
      }
    }
    Record(state, "floor write", Now() - start);
  }
  // Deletes the floor copies so they do not stay in the folder.
  for (const char* ext : kExtensions) unlink((Folder() + "/floor" + ext).c_str());
}
BENCHMARK(BM_FloorWrite)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Our write of a loaded layer, unchanged (what --append costs around its one new line),
// each file replaced durably: temporary, sync, rename.
void BM_OurWrite(benchmark::State& state) {
  PrepareLayer();
  // Works on a copy so that the layer shared by the other benchmarks is not rewritten.
  const std::string base = Folder() + "/copy";
  for (const char* ext : kExtensions) std::filesystem::copy_file(Base() + ext, base + ext);
  Layer layer;
  Load(layer, base);
  for (auto _ : state) {
    const double start = Now();
    // The same write sequence as PrepareLayer. The loaded layer is written back unchanged in every
    // iteration.
    if (!layer.main.FileWrite() || !layer.index.SetOffset() ||
        !layer.index.SetBound(layer.main.FileHeader()) || !layer.index.FileWrite() ||
        !layer.table.FileWrite()) {
      std::abort();
    }
    Record(state, "ours write", Now() - start);
  }
}
BENCHMARK(BM_OurWrite)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef SL_HAVE_SHAPELIB
// Reads every shape and every attribute as text, so shapelib does at least the work our load does.
void BM_ShapelibLoad(benchmark::State& state) {
  PrepareLayer();
  for (auto _ : state) {
    const double start = Now();
    SHPHandle shp = SHPOpen(Base().c_str(), "rb");
    DBFHandle dbf = DBFOpen((Base() + ".dbf").c_str(), "rb");
    if (shp == nullptr || dbf == nullptr) std::abort();
    int count = 0;
    SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
    if (count != kRecords || DBFGetRecordCount(dbf) != kRecords) std::abort();
    std::size_t chars = 0;
    const int fields = DBFGetFieldCount(dbf);
    for (int i = 0; i < count; ++i) {
      SHPObject* object = SHPReadObject(shp, i);
      benchmark::DoNotOptimize(object->padfX[1]);
      SHPDestroyObject(object);
      for (int f = 0; f < fields; ++f) chars += std::strlen(DBFReadStringAttribute(dbf, i, f));
    }
    benchmark::DoNotOptimize(chars);
    SHPClose(shp);
    DBFClose(dbf);
    Record(state, "shapelib load", Now() - start);
  }
}
BENCHMARK(BM_ShapelibLoad)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Writes a fresh layer under "shapelib" with the same fields and values as PrepareLayer. SHPClose
// and DBFClose finish the files inside the timed span.
void BM_ShapelibWrite(benchmark::State& state) {
  PrepareLayer();
  const std::string base = Folder() + "/shapelib";
  // Text ready in memory, as the values of a layer already held would be.
  std::vector<std::string> texts;
  // Three texts per record, indexed by i * 3 in the loop below.
  texts.reserve(static_cast<std::size_t>(kRecords) * 3);
  for (int i = 0; i < kRecords; ++i) {
    texts.push_back("P" + std::to_string(i));
    texts.push_back("P" + std::to_string(i + 1));
    texts.push_back("surveyor" + std::to_string(i % 7));
  }
  for (auto _ : state) {
    const double start = Now();
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreateEx((base + ".dbf").c_str(), "LDID/19");
    if (shp == nullptr || dbf == nullptr) std::abort();
    for (const Column& c : kColumns) {
      // Text columns map to FTString. A numeric column with no decimals (only ID) maps to
      // FTInteger, and the others map to FTDouble.
      DBFAddField(dbf, c.name, c.type == 'C' ? FTString : (c.decimals == 0 ? FTInteger : FTDouble), c.width,
                  c.decimals);
    }
    for (int i = 0; i < kRecords; ++i) {
      double xs[2] = {X0(i), X0(i) + kStepDegrees};
      double ys[2] = {Y0(i), Y0(i) + kStepDegrees};
      SHPObject* object = SHPCreateSimpleObject(SHPT_ARC, 2, xs, ys, nullptr);
      // A shape index of -1 appends the object as a new record.
      SHPWriteObject(shp, -1, object);
      SHPDestroyObject(object);
      const std::size_t t = static_cast<std::size_t>(i) * 3;
      DBFWriteIntegerAttribute(dbf, i, 0, i + 1);
      DBFWriteStringAttribute(dbf, i, 1, texts[t].c_str());
      DBFWriteDoubleAttribute(dbf, i, 2, 123.4567890123 + i * 1e-6);
      DBFWriteStringAttribute(dbf, i, 3, texts[t + 1].c_str());
      DBFWriteDoubleAttribute(dbf, i, 4, 303.4567890123 - i * 1e-6);
      DBFWriteDoubleAttribute(dbf, i, 5, 1234.5678 + i % 1000);
      DBFWriteDoubleAttribute(dbf, i, 6, 1234.4321 + i % 1000);
      DBFWriteStringAttribute(dbf, i, 7, texts[t + 2].c_str());
    }
    SHPClose(shp);
    DBFClose(dbf);
    Record(state, "shapelib write", Now() - start);
  }
}
BENCHMARK(BM_ShapelibWrite)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

void PrintSummary() {
  // A missing name gives 0, for example when shapelib was not built or a filter skipped a
  // benchmark.
  const auto get = [](const char* name) {
    const auto it = Best().find(name);
    return it == Best().end() ? 0.0 : it->second;
  };
  // A zero denominator gives a ratio of 0 instead of a division by zero.
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  const double load = get("ours load"), floor_load = get("floor load"), sl_load = get("shapelib load");
  const double write = get("ours write"), floor_write = get("floor write"), sl_write = get("shapelib write");
  std::printf("\nSummary (fastest iteration; layer of %d lines, %.1f MB in three files):\n", kRecords,
              static_cast<double>(LayerBytes()) / 1e6);
  std::printf(
      "  load  %.0f ms: floor %.0f ms, ratio %.2f (goal <= 3); shapelib %.0f ms, ratio %.3f (goal <= 0.15)\n",
      load * 1e3, floor_load * 1e3, ratio(load, floor_load), sl_load * 1e3, ratio(load, sl_load));
  std::printf(
      "  write %.0f ms: floor %.0f ms, ratio %.2f (goal <= 3); shapelib %.0f ms, ratio %.3f (goal <= 0.05)\n",
      write * 1e3, floor_write * 1e3, ratio(write, floor_write), sl_write * 1e3, ratio(write, sl_write));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The summary is printed only after every benchmark has run, since it reads all their best
  // times. The temporary folder is removed later, at exit.
  PrintSummary();
  return 0;
}
