// Where the time of a batch goes, stage by stage, in nanoseconds per line: parse the input
// text, compute the survey quantities (conversion and checks), format the attribute string,
// add to the main file and index, add to the table (which parses the attribute string
// again), and write the three files (not synced).  One pass of each stage over the same
// lines, in the order a run does them; the yardstick is the whole of the stages.
//
//   build/bench/bench_batch_stages
//
// SURVEYLINE_BENCH_LINES sets the number of lines (default 1,000,000).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/NumberText.h"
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

  double parse = 0, compute = 0, format = 0, shape_add = 0, table_add = 0, write = 0;
  for (auto _ : state) {
    auto clock = std::chrono::steady_clock::now();
    const basMain::SurveyInput input =
        basMain::ReadSurveyInput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                 "lines.txt", basMain::InputEncoding::kUtf8, std::nullopt);
    parse += Since(clock);

    // Computed once (a run computes each line twice: to check it, then to store it); the
    // formatting of the attribute string's four numbers is measured apart.
    basMain::SurveyLine computed;
    for (const basMain::InputLine& l : input.lines()) basMain::ComputeSurveyLine(input.Line(l), 7, computed);
    compute += Since(clock);

    std::string attributes;
    for (const basMain::InputLine& l : input.lines()) {
      attributes.clear();
      const basMain::LineInput li = input.Line(l);
      attributes.append("MOUZU=ID=").append(li.start_name).append("_").append(li.end_name).append("\t");
      attributes.append("S_HEIKIN=").append(numtext::FormatGeneral(li.start_northing_m)).append("\t");
      attributes.append("E_HEIKIN=").append(numtext::FormatGeneral(li.end_northing_m)).append("\t");
      attributes.append("HENCYO=").append(numtext::FormatGeneral(li.start_easting_m)).append("\t");
      attributes.append("KYUMEN=").append(numtext::FormatGeneral(li.end_easting_m)).append("\t");
      benchmark::DoNotOptimize(attributes.data());
    }
    format += Since(clock);

    clsMainFile shp;
    clsIndexFile shx;
    clsDbfFile dbf;
    if (!shp.Init(base + ".shp") || !shp.FileRead() || !shx.Init(base + ".shx") || !shx.FileRead() ||
        !dbf.Init(base + ".dbf") || !dbf.FileRead()) {
      state.SkipWithError("cannot open the template");
      return;
    }
    for (const basMain::InputLine& l : input.lines()) {
      basMain::ComputeSurveyLine(input.Line(l), 7, computed);
      auto inside = std::chrono::steady_clock::now();
      const std::int32_t length = shp.AddLine(computed.geographic);
      shx.Add(length);
      shape_add += Since(inside);
      dbf.Add(computed.attributes);
      table_add += Since(inside);
      benchmark::DoNotOptimize(dbf.Value(dbf.RowCount(), "ID"));
    }
    clock = std::chrono::steady_clock::now();
    shp.GetBound();
    shx.SetOffset();
    shx.SetBound(shp.FileHeader());
    if (!shp.FileWrite() || !shx.FileWrite() || !dbf.FileWrite()) {
      state.SkipWithError("cannot write");
      return;
    }
    write += Since(clock);
  }
  const double per_line = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["parse_ns"] = parse / per_line;
  state.counters["compute_ns"] = compute / per_line;
  state.counters["format4_ns"] = format / per_line;
  state.counters["shape_add_ns"] = shape_add / per_line;
  state.counters["table_add_ns"] = table_add / per_line;
  state.counters["write_ns"] = write / per_line;
}
BENCHMARK(BM_BatchStages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
