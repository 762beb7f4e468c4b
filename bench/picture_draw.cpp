// The map picture of a 1,000,000-line survey layer (longitude/latitude, drawn in plane zone
// VII): drawing time against the engine's load of the same layer (.shp, .shx, .dbf) in the
// same run, and the picture's bytes per line.  The lines form traverses, each starting where
// the one before ended, as a surveyor's layer does.
// Goals: drawing <= 2x the load; <= 40 bytes per line.
//
// SURVEYLINE_BENCH_ROUNDS sets the alternating rounds (default 7); the figures are medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/MapPicture.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "shape/clsMainFileHeader.h"
#include "table/clsDbfFile.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kLegsPerTraverse = 1000;
constexpr double kLegDegrees = 2e-4;  // about 20 m
constexpr long kDefaultRounds = 7;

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

std::vector<double> loads, draws, one_thread_draws;  // seconds, one a round
std::size_t picture_bytes = 0;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long Rounds() {
  const char* text = std::getenv("SURVEYLINE_BENCH_ROUNDS");
  const long rounds = text != nullptr ? std::atol(text) : 0;
  return rounds > 0 ? rounds : kDefaultRounds;
}

// Rounds of a load of the layer and a picture of it (and the picture again on one thread), alternating, so
// that the machine's drift (other work on it) falls on both.  The picture is drawn from a layer loaded once
// before the rounds, as the records' pages are then in memory for every round alike.
void BM_DrawAgainstLoad(benchmark::State& state) {
  PrepareLayer();
  Layer drawn_layer;
  Load(drawn_layer);
  std::string prj;
  std::getline(std::ifstream(Base() + ".prj"), prj);
  for (auto _ : state) {
    for (long r = 0; r < Rounds(); ++r) {
      double start = Now();
      {
        Layer layer;
        Load(layer);
        loads.push_back(Now() - start);
      }
      start = Now();
      const picture::Picture drawn =
          picture::DrawLayer(drawn_layer.main, &drawn_layer.table, {"kobrant", prj, std::nullopt, ""});
      draws.push_back(Now() - start);
      picture_bytes = drawn.svg.size();
      if (drawn.features_drawn != static_cast<std::size_t>(kRecords)) std::abort();
      // The same picture drawn on this thread alone, for what the other cores add.
      picture::PictureOptions alone{"kobrant", prj, std::nullopt, ""};
      alone.max_shares = 1;
      start = Now();
      const picture::Picture drawn_alone = picture::DrawLayer(drawn_layer.main, &drawn_layer.table, alone);
      one_thread_draws.push_back(Now() - start);
      if (drawn_alone.svg != drawn.svg) std::abort();
    }
    state.SetIterationTime(Median(draws));
  }
  state.counters["load_ms"] = Median(loads) * 1e3;
  state.counters["draw_ms"] = Median(draws) * 1e3;
  state.counters["ratio"] = Median(draws) / Median(loads);
  state.counters["one_thread_draw_ms"] = Median(one_thread_draws) * 1e3;
}
BENCHMARK(BM_DrawAgainstLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!loads.empty() && !draws.empty()) {
    std::printf(
        "picture of %d lines, median of %zu alternating rounds: draw %.1f ms = %.2fx the engine's load "
        "(%.1f ms; goal <= 2x); %zu bytes, %.1f bytes per line (goal <= 40)\n",
        kRecords, draws.size(), Median(draws) * 1e3, Median(draws) / Median(loads), Median(loads) * 1e3,
        picture_bytes, static_cast<double>(picture_bytes) / kRecords);
    std::printf("drawn on one thread: %.1f ms = %.2fx the load\n", Median(one_thread_draws) * 1e3,
                Median(one_thread_draws) / Median(loads));
  }
  return 0;
}
