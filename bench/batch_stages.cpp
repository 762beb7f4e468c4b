// Where the time of a batch goes, stage by stage, in nanoseconds per line: parse the input
// text; compute every line's survey quantities for storing, on one core and on every core
// as a run does (driver/BatchCompute); then write each of the three files with the lines
// streamed after the template's records (each write ends with its file's fsync).  One
// pass of each stage over the same lines, in the order a run does them.  Each stage's CPU
// time (of every thread) is given too: on a machine shared with other work it is the
// steadier figure.
//
//   build/bench/bench_batch_stages
//
// SURVEYLINE_BENCH_LINES sets the number of lines (default 1,000,000).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/BatchCompute.h"
#include "driver/LineRows.h"
#include "driver/SurveyInput.h"
#include "driver/SurveyLine.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace {

constexpr long kDefaultLines = 1000000;

long LineCount() {
  const char* text = std::getenv("SURVEYLINE_BENCH_LINES");
  const long lines = text != nullptr ? std::atol(text) : 0;
  return lines > 0 ? lines : kDefaultLines;
}

double Since(std::chrono::steady_clock::time_point& start) {
  const auto now = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(now - start).count();
  start = now;
  return ns;
}

// CPU time of the whole process (every thread) since start, in nanoseconds.
double CpuSince(std::clock_t& start) {
  const std::clock_t now = std::clock();
  const double ns = static_cast<double>(now - start) * 1e9 / CLOCKS_PER_SEC;
  start = now;
  return ns;
}

void BM_BatchStages(benchmark::State& state) {
  const long n = LineCount();
  std::string text;
  char line[160];
  for (long k = 0; k < n; ++k) {
    const double x1 = -66636.019 + 0.01 * static_cast<double>(k),
                 y1 = -37586.362 + 0.02 * static_cast<double>(k);
    const int size = std::snprintf(line, sizeof line, "a T%ld %.3f %.3f T%ld %.3f %.3f\n", k, x1, y1, k + 1,
                                   x1 + 3.5, y1 + 7.25);
    text.append(line, static_cast<std::size_t>(size));
  }
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "surveyline-bench-stages";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
    std::filesystem::copy(std::string(SL_BIN_DIR "/NewData/kobrant") + ext,
                          work / (std::string("kobrant") + ext));
  const std::string base = (work / "kobrant").string();

  double parse = 0, compute_one_core = 0, compute = 0, shp_write = 0, shx_write = 0, dbf_write = 0;
  double parse_cpu = 0, compute_one_core_cpu = 0, compute_cpu = 0, write_cpu = 0;
  for (auto _ : state) {
    auto clock = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    const basMain::SurveyInput input =
        basMain::ReadSurveyInput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                 "lines.txt", basMain::InputEncoding::kUtf8, std::nullopt);
    parse += Since(clock);
    parse_cpu += CpuSince(cpu);

    const basMain::InputLines& lines = input.lines();
    std::vector<basMain::StoredLine> kept(lines.size());
    basMain::SurveyLine computed;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const basMain::LineInput given = input.Line(lines[k]);
      basMain::ComputeSurveyLine(given, 7, computed);
      kept[k] = basMain::KeepForStoring(computed, given);
    }
    compute_one_core += Since(clock);
    compute_one_core_cpu += CpuSince(cpu);

    basMain::ComputeBatch(
        lines.size(), [&](std::size_t k) { return input.Line(lines[k]); }, 7, false, kept);
    compute += Since(clock);
    compute_cpu += CpuSince(cpu);

    clsMainFile shp;
    clsIndexFile shx;
    clsDbfFile dbf;
    if (!shp.Init(base + ".shp") || !shp.FileRead() || !shx.Init(base + ".shx") || !shx.FileRead() ||
        !dbf.Init(base + ".dbf") || !dbf.FileRead()) {
      state.SkipWithError("cannot open the template");
      return;
    }
    const basMain::LineRows rows("a", kept);
    clock = std::chrono::steady_clock::now();
    cpu = std::clock();
    if (!shp.FileWriteWith(rows)) {
      state.SkipWithError("cannot write the main file");
      return;
    }
    shp_write += Since(clock);
    shx.SetBound(shp.FileHeader());
    if (!shx.FileWriteWith(rows)) {
      state.SkipWithError("cannot write the index");
      return;
    }
    shx_write += Since(clock);
    if (!dbf.FileWriteWith(rows, false)) {
      state.SkipWithError("cannot write the table");
      return;
    }
    dbf_write += Since(clock);
    write_cpu += CpuSince(cpu);
  }
  const double per_line = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["parse_ns"] = parse / per_line;
  state.counters["compute_1core_ns"] = compute_one_core / per_line;
  state.counters["compute_ns"] = compute / per_line;
  state.counters["shp_write_ns"] = shp_write / per_line;
  state.counters["shx_write_ns"] = shx_write / per_line;
  state.counters["dbf_write_ns"] = dbf_write / per_line;
  state.counters["parse_cpu_ns"] = parse_cpu / per_line;
  state.counters["compute_1core_cpu_ns"] = compute_one_core_cpu / per_line;
  state.counters["compute_cpu_ns"] = compute_cpu / per_line;
  state.counters["write_cpu_ns"] = write_cpu / per_line;
}
BENCHMARK(BM_BatchStages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
