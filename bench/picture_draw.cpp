// The map picture of a 1,000,000-line survey layer (longitude/latitude, drawn in plane zone
// VII): drawing time against the engine's load of the same layer (.shp, .shx, .dbf) in the
// same run, and the picture's bytes per line.  The lines form traverses, each starting where
// the one before ended, as a surveyor's layer does.
// Goals: drawing <= 2x the load; <= 40 bytes per line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "picture/MapPicture.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "shape/clsMainFileHeader.h"
#include "table/clsDbfFile.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kLegsPerTraverse = 1000;
constexpr double kLegDegrees = 2e-4;  // about 20 m

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/sl_bench_picture_XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::string(name);
  }();
  return folder;
}
std::string Base() { return Folder() + "/kobrant"; }

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The template layer of the program, copied from the build tree.
void CopyTemplate() {
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    std::filesystem::copy_file(std::string(SL_BIN_DIR) + "/NewData/kobrant" + ext, Base() + ext,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// Traverses of kLegsPerTraverse legs zig-zagging east, one above the other.
void Vertex(int traverse, int leg, double& lon, double& lat) {
  lon = 137.0 + leg * kLegDegrees;
  lat = 36.0 + traverse * 3 * kLegDegrees + (leg % 2) * kLegDegrees;
}

void PrepareLayer() {
  static const bool done = [] {
    CopyTemplate();
    clsMainFile main;
    clsIndexFile index;
    clsDbfFile table;
    const std::string base = Base();
    if (!main.Init(base + ".shp") || !main.FileRead() || !index.Init(base + ".shx") || !index.FileRead() ||
        !table.Init(base + ".dbf") || !table.FileRead()) {
      std::abort();
    }
    for (int i = 0; i < kRecords; ++i) {
      const int traverse = i / kLegsPerTraverse, leg = i % kLegsPerTraverse;
      double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
      Vertex(traverse, leg, lon0, lat0);
      Vertex(traverse, leg + 1, lon1, lat1);
      if (!index.Add(main.AddLine(PointCollection{{lon0, lat0}, {lon1, lat1}}))) std::abort();
      const std::string attr = "S_KIJYUN=P" + std::to_string(i) + "\tE_KIJYUN=P" + std::to_string(i + 1) +
                               "\tHENCYO=25.123\tKYUMEN=25.120\tUSER=a";
      if (!table.Add(attr)) std::abort();
    }
    main.GetBound();
    if (!main.FileWrite() || !index.SetOffset() || !index.SetBound(main.FileHeader()) || !index.FileWrite() ||
        !table.FileWrite()) {
      std::abort();
    }
    return true;
  }();
  (void)done;
}

struct Layer {
  clsMainFile main;
  clsIndexFile index;
  clsDbfFile table;
};

void Load(Layer& layer) {
  const std::string base = Base();
  if (!layer.main.Init(base + ".shp") || !layer.main.FileRead() || !layer.index.Init(base + ".shx") ||
      !layer.index.FileRead() || !layer.table.Init(base + ".dbf") || !layer.table.FileRead() ||
      layer.main.RecordCount() != kRecords) {
    std::abort();
  }
}

std::map<std::string, double>& Best() {
  static std::map<std::string, double> best;
  return best;
}
void Record(benchmark::State& state, const std::string& name, double seconds) {
  state.SetIterationTime(seconds);
  auto [it, inserted] = Best().emplace(name, seconds);
  if (!inserted && seconds < it->second) it->second = seconds;
}
std::size_t picture_bytes = 0;

void BM_EngineLoad(benchmark::State& state) {
  PrepareLayer();
  for (auto _ : state) {
    const double start = Now();
    Layer layer;
    Load(layer);
    Record(state, "load", Now() - start);
  }
}
BENCHMARK(BM_EngineLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DrawPicture(benchmark::State& state) {
  PrepareLayer();
  Layer layer;
  Load(layer);
  std::string prj;
  std::getline(std::ifstream(Base() + ".prj"), prj);
  for (auto _ : state) {
    const double start = Now();
    const picture::Picture drawn =
        picture::DrawLayer(layer.main, &layer.table, {"kobrant", prj, std::nullopt, ""});
    Record(state, "draw", Now() - start);
    picture_bytes = drawn.svg.size();
    if (drawn.features_drawn != static_cast<std::size_t>(kRecords)) std::abort();
  }
}
BENCHMARK(BM_DrawPicture)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Best().count("load") != 0 && Best().count("draw") != 0) {
    std::printf(
        "picture of %d lines: draw %.1f ms = %.2fx the engine's load (%.1f ms; goal <= 2x); %zu bytes, "
        "%.1f bytes per line (goal <= 40)\n",
        kRecords, Best()["draw"] * 1e3, Best()["draw"] / Best()["load"], Best()["load"] * 1e3, picture_bytes,
        static_cast<double>(picture_bytes) / kRecords);
  }
  return 0;
}
