// Whole-process cost of recording a batch of survey lines (--input, one user, one edit
// session, durable) against two yardsticks in the same run: the batch floor (bench/floor/
// batch_floor: read, parse, compute every stored quantity, format and write and sync the
// three files over both cores, and nothing else), and GDAL's ogr2ogr converting the same
// lines from CSV to a JGD2011 shape file (it computes no survey quantities and does not
// sync).  Reports peak memory against the size of the three layer files written, also for the
// same batch with its --json report (to /dev/null), which must stay within 1.5 times those files.
//
//   build/bench/bench_run_batch --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
//
// SURVEYLINE_BENCH_LINES sets the number of lines (default 1,000,000; about 25 s a run on a
// 2-core machine of this kind, each way).  SURVEYLINE_BENCH_BASELINE names the folder of
// another build's surveyline (an older one, say) to measure beside this one.
// SURVEYLINE_BENCH_JAPANESE=1 names the user and the points in Japanese ("測量班", "基準点123"),
// so that every name goes through the code page 932 encoder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr long kDefaultLines = 1000000;

long LineCount() {
  const char* text = std::getenv("SURVEYLINE_BENCH_LINES");
  const long lines = text != nullptr ? std::atol(text) : 0;
  return lines > 0 ? lines : kDefaultLines;
}

// Spawns the program (looked up on PATH when it has no '/') with its standard output on
// /dev/null, waits, and returns its peak resident memory in KiB; -1 when it could not run or
// failed.
long RunOnce(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

bool JapaneseNames() {
  const char* text = std::getenv("SURVEYLINE_BENCH_JAPANESE");
  return text != nullptr && std::string(text) == "1";
}

// The user of the batch, and the prefix of its point names.
std::string User() { return JapaneseNames() ? "測量班" : "a"; }
std::string PointPrefix() { return JapaneseNames() ? "基準点" : "T"; }

struct Workspace {
  std::filesystem::path folder;  // a private program folder, the inputs beside the program
  std::filesystem::path text;    // USER START_NAME START_X START_Y END_NAME END_X END_Y
  std::filesystem::path csv;     // "LINESTRING (Y1 X1,Y2 X2)",START,END for ogr2ogr
};

// The same traverse for both: zone VII plane coordinates (X northing, Y easting, metres),
// legs of about 8 m.
const Workspace& Work() {
  static const Workspace work = [] {
    Workspace w;
    w.folder = std::filesystem::temp_directory_path() / "surveyline-bench-batch";
    std::filesystem::remove_all(w.folder);
    std::filesystem::create_directories(w.folder);
    std::filesystem::copy(SL_BIN_DIR "/surveyline", w.folder / "surveyline");
    std::filesystem::copy(SL_BIN_DIR "/NewData", w.folder / "NewData",
                          std::filesystem::copy_options::recursive);
    w.text = w.folder / "lines.txt";
    w.csv = w.folder / "lines.csv";
    std::FILE* text = std::fopen(w.text.c_str(), "w");
    std::FILE* csv = std::fopen(w.csv.c_str(), "w");
    if (text == nullptr || csv == nullptr) std::abort();
    std::fputs("WKT,START,END\n", csv);
    const long lines = LineCount();
    const std::string user = User();
    const std::string prefix = PointPrefix();
    for (long k = 0; k < lines; ++k) {
      const double x1 = -66636.019 + 0.01 * static_cast<double>(k),
                   y1 = -37586.362 + 0.02 * static_cast<double>(k);
      const double x2 = x1 + 3.5, y2 = y1 + 7.25;
      std::fprintf(text, "%s %s%ld %.3f %.3f %s%ld %.3f %.3f\n", user.c_str(), prefix.c_str(), k, x1, y1,
                   prefix.c_str(), k + 1, x2, y2);
      std::fprintf(csv, "\"LINESTRING (%.3f %.3f,%.3f %.3f)\",%s%ld,%s%ld\n", y1, x1, y2, x2, prefix.c_str(),
                   k, prefix.c_str(), k + 1);
    }
    std::fclose(text);
    std::fclose(csv);
    return w;
  }();
  return work;
}

// Writes back what earlier runs left dirty, outside the timing: otherwise a run pays for the
// write-back of the one before it (over 200 MiB at a million lines), which varies with the order.
void SettleWriteBack() { ::sync(); }

double MiB(std::uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Runs the batch with the program in folder (its NewData beside it), with the options given;
// the layer goes there.
void BatchWith(benchmark::State& state, const std::filesystem::path& folder,
               const std::vector<std::string>& options = {}) {
  const Workspace& w = Work();
  const std::string program = (folder / "surveyline").string();
  long peak_kib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder / User());
    SettleWriteBack();
    state.ResumeTiming();
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--input", w.text.string()});
    const long peak = RunOnce(program, args);
    if (peak < 0) {
      state.SkipWithError("surveyline failed");
      return;
    }
    peak_kib = std::max(peak_kib, peak);
  }
  std::uintmax_t output_bytes = 0;
  for (const char* ext : {".shp", ".shx", ".dbf"})
    output_bytes += std::filesystem::file_size(folder / User() / ("kobrant" + std::string(ext)));
  state.counters["lines"] = static_cast<double>(LineCount());
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
  state.counters["output_MiB"] = MiB(output_bytes);
  state.counters["peak_per_output"] =
      static_cast<double>(peak_kib) * 1024.0 / static_cast<double>(output_bytes);
}

void BM_Batch(benchmark::State& state) { BatchWith(state, Work().folder); }
BENCHMARK(BM_Batch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same with every line's report as JSON: the report is kept in a spool, not in memory.
void BM_BatchJson(benchmark::State& state) { BatchWith(state, Work().folder, {"--json"}); }
BENCHMARK(BM_BatchJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same batch with another build's program, in a copy of its folder.
void BM_BatchBaseline(benchmark::State& state) {
  const char* from = std::getenv("SURVEYLINE_BENCH_BASELINE");
  if (from == nullptr) {
    state.SkipWithError("SURVEYLINE_BENCH_BASELINE is not set");
    return;
  }
  const std::filesystem::path folder = Work().folder / "baseline";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::copy(std::filesystem::path(from) / "surveyline", folder / "surveyline");
  std::filesystem::copy(std::filesystem::path(from) / "NewData", folder / "NewData",
                        std::filesystem::copy_options::recursive);
  BatchWith(state, folder);
}
BENCHMARK(BM_BatchBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: the same lines through a program that does only what no batch can skip.
void BM_BatchFloor(benchmark::State& state) {
#ifdef SL_BATCH_FLOOR
  const Workspace& w = Work();
  const std::filesystem::path out = w.folder / "floor";
  std::filesystem::create_directories(out);
  long peak_kib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SettleWriteBack();
    state.ResumeTiming();
    const long peak = RunOnce(SL_BATCH_FLOOR, {w.text.string(), out.string()});
    if (peak < 0) {
      state.SkipWithError("the batch floor failed");
      return;
    }
    peak_kib = std::max(peak_kib, peak);
  }
  state.counters["lines"] = static_cast<double>(LineCount());
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
#else
  state.SkipWithError("the batch floor was not built (libfast-float-dev is not installed)");
#endif
}
BENCHMARK(BM_BatchFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Ogr2ogrYardstick(benchmark::State& state) {
  const Workspace& w = Work();
  const std::filesystem::path out = w.folder / "ogr2ogr-out";
  long peak_kib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    SettleWriteBack();
    state.ResumeTiming();
    const long peak =
        RunOnce("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", "-s_srs", "EPSG:6675", "-t_srs",
                            "EPSG:6668", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO",
                            out.string(), w.csv.string()});
    if (peak < 0) {
      state.SkipWithError("ogr2ogr is not installed or failed");
      return;
    }
    peak_kib = std::max(peak_kib, peak);
  }
  state.counters["lines"] = static_cast<double>(LineCount());
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_Ogr2ogrYardstick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
