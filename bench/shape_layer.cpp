// A layer of 1,000,000 two-point polylines near 137E 36N: our full read (.shp and .shx) and
// full write against shapelib's C API doing the same work, and the peak memory of our read
// measured in a forked child so that nothing else in this process counts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "shape/clsMainFileHeader.h"

#ifdef SL_HAVE_SHAPELIB
#include <shapefil.h>
#endif

namespace {

// Every read checks its record and entry counts against this number, and X0 and Y0 place the
// records on a 1000 by 1000 grid of start points.
constexpr int kRecords = 1'000'000;
// Written into the header's ShapeType of our layer; the shapelib writer asks for SHPT_ARC instead.
constexpr std::int32_t kShapePolyline = 3;

// The first point of record i lies i % 1000 steps of 1e-4 degrees east of 137 and, by Y0, i / 1000
// steps north of 36. For example, record 1234 starts at (137.0234, 36.0001) and ends kStepDegrees
// further on each axis.
double X0(int i) { return 137.0 + (i % 1000) * 1e-4; }
double Y0(int i) { return 36.0 + (i / 1000) * 1e-4; }
constexpr double kStepDegrees = 1e-3;  // from the first point of a line to its second

// The scratch folder of this run, removed at exit.
const std::string& Folder() {
  // mkdtemp fills in the XXXXXX of name in place, so name holds the created folder's path when it
  // is copied out; a failure aborts before any benchmark runs.
  static const std::string folder = [] {
    char name[] = "/tmp/sl_bench_shape_XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::string(name);
  }();
  return folder;
}
std::string Path(const std::string& name) { return Folder() + "/" + name; }

// The .shp and .shx get the same header-only bytes. FileLength is just the header, so both files
// hold no records. trunc makes a rerun replace any earlier layer.
void WriteEmptyLayer(const std::string& base) {
  clsMainFileHeader header;
  header.FileCode = 9994;
  header.FileLength = shape::kFileHeaderWords;
  header.Version = 1000;
  header.ShapeType = kShapePolyline;
  std::vector<std::uint8_t> bytes(shape::kFileHeaderBytes);
  shape::WriteFileHeader(header, bytes);
  for (const char* ext : {".shp", ".shx"}) {
    std::ofstream out(base + ext, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

// Our model of the layer, built once with the add operations and shared by the write runs.
struct OurLayer {
  clsMainFile main;
  clsIndexFile index;
};

// Built on the first call and kept on the heap for the whole process. It writes the empty layer,
// reads it into main and index, appends each line with the result of AddLine passed to index.Add,
// then writes both files. Any failing step aborts. The files left at Path("ours") are what every
// read benchmark opens.
OurLayer& Model() {
  static OurLayer* layer = [] {
    auto* l = new OurLayer;
    const std::string base = Path("ours");
    WriteEmptyLayer(base);
    if (!l->main.Init(base + ".shp") || !l->main.FileRead()) std::abort();
    if (!l->index.Init(base + ".shx") || !l->index.FileRead()) std::abort();
    for (int i = 0; i < kRecords; ++i) {
      const PointCollection line{{X0(i), Y0(i)}, {X0(i) + kStepDegrees, Y0(i) + kStepDegrees}};
      if (!l->index.Add(l->main.AddLine(line))) std::abort();
    }
    // The bounds are computed before FileWrite, and before SetBound copies them from main's header
    // into the index.
    l->main.GetBound();
    if (!l->main.FileWrite() || !l->index.SetOffset() || !l->index.SetBound(l->main.FileHeader()) ||
        !l->index.FileWrite()) {
      std::abort();
    }
    return l;
  }();
  return *layer;
}

// Repeats the closing write sequence of Model on the unchanged model, so each timed iteration
// rewrites the same files from the same data.
void WriteOurs(OurLayer& layer) {
  if (!layer.main.FileWrite() || !layer.index.SetOffset() || !layer.index.SetBound(layer.main.FileHeader()) ||
      !layer.index.FileWrite()) {
    std::abort();
  }
}

// Fresh objects each call, so every iteration pays a full load of both files. DoNotOptimize holds
// a coordinate of LineRecord(kRecords) so the load cannot be dropped as unused.
void ReadOurs(const std::string& base) {
  clsMainFile main;
  clsIndexFile index;
  if (!main.Init(base + ".shp") || !main.FileRead()) std::abort();
  if (!index.Init(base + ".shx") || !index.FileRead()) std::abort();
  if (main.RecordCount() != kRecords || index.EntryCount() != kRecords) std::abort();
  benchmark::DoNotOptimize(main.LineRecord(kRecords)->Points[1].X);
}

void BM_OurWrite(benchmark::State& state) {
  OurLayer& layer = Model();
  for (auto _ : state) WriteOurs(layer);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_OurWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Called only so that the files at Path("ours") exist before the first timed read.
void BM_OurRead(benchmark::State& state) {
  Model();
  for (auto _ : state) ReadOurs(Path("ours"));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_OurRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Returns the number after "field:" on the matching line: strtol skips the blanks and stops at "
// kB", so "VmHWM:   51200 kB" gives 51200. It returns -1 when no line matches.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

// Peak resident memory of one full read, measured in a fresh process (this program run
// with kReadPeakFlag) so that nothing this process holds counts: its high-water mark minus
// what it held before reading, taken while the loaded model is still alive.
constexpr const char* kReadPeakFlag = "--shape-read-peak-child";

// Runs only in the child. VmHWM is the child's peak since it started, so subtracting VmRSS taken
// before the read leaves what the load added; main and index are still in scope when it is read.
long ReadPeakInThisProcessKiB(const std::string& base) {
  const long start_kib = StatusKiB("VmRSS");
  clsMainFile main;
  clsIndexFile index;
  if (!main.Init(base + ".shp") || !main.FileRead()) std::abort();
  if (!index.Init(base + ".shx") || !index.FileRead()) std::abort();
  return StatusKiB("VmHWM") - start_kib;
}

// Each iteration starts this same executable through popen with the flag and the quoted base path,
// and reads back the single number the child prints. For example, 200 MiB grown over 50 MiB of
// files gives peak_per_file_size 4.
void BM_OurReadPeakMemory(benchmark::State& state) {
  Model();
  const std::string base = Path("ours");
  const double files_mib = static_cast<double>(std::filesystem::file_size(base + ".shp") +
                                               std::filesystem::file_size(base + ".shx")) /
                           (1 << 20);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  double peak_mib = 0;
  for (auto _ : state) {
    FILE* child = popen(("'" + self + "' " + kReadPeakFlag + " '" + base + "'").c_str(), "r");
    if (child == nullptr) std::abort();
    long grown_kib = 0;
    if (std::fscanf(child, "%ld", &grown_kib) != 1) std::abort();
    pclose(child);
    peak_mib = static_cast<double>(grown_kib) / 1024;
  }
  state.counters["peak_MiB"] = peak_mib;
  state.counters["files_MiB"] = files_mib;
  state.counters["peak_per_file_size"] = peak_mib / files_mib;
}
BENCHMARK(BM_OurReadPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

#ifdef SL_HAVE_SHAPELIB
// Shape id -1 appends a new record. Each object is destroyed right after it is written, so only
// the handle persists across the loop.
void WriteShapelib(const std::string& base) {
  SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
  if (shp == nullptr) std::abort();
  for (int i = 0; i < kRecords; ++i) {
    double xs[2] = {X0(i), X0(i) + kStepDegrees};
    double ys[2] = {Y0(i), Y0(i) + kStepDegrees};
    SHPObject* object = SHPCreateSimpleObject(SHPT_ARC, 2, xs, ys, nullptr);
    SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
  }
  SHPClose(shp);
}

void BM_ShapelibWrite(benchmark::State& state) {
  const std::string base = Path("shapelib");
  for (auto _ : state) WriteShapelib(base);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ShapelibWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opens the files our model wrote, so both readers parse the same bytes; Model() guarantees those
// files exist.
void BM_ShapelibRead(benchmark::State& state) {
  Model();
  const std::string base = Path("ours");
  for (auto _ : state) {
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    if (shp == nullptr) std::abort();
    int count = 0;
    SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
    if (count != kRecords) std::abort();
    for (int i = 0; i < count; ++i) {
      SHPObject* object = SHPReadObject(shp, i);
      benchmark::DoNotOptimize(object->padfX[1]);
      SHPDestroyObject(object);
    }
    SHPClose(shp);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ShapelibRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#endif

}  // namespace

// The child mode is checked before benchmark::Initialize, so a child prints only its one number
// and runs no benchmarks.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kReadPeakFlag) {
    std::printf("%ld\n", ReadPeakInThisProcessKiB(argv[2]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
