// Whole-process cost of --append of one survey line to a large layer (1,000,000 lines by
// default; durable), against the yardstick of copying the layer's three files once and
// syncing the copies (`cp`, then `sync` of the three copies), measured in the same run.
//
//   build/bench/bench_run_append --benchmark_repetitions=3
//
// SURVEYLINE_BENCH_LINES sets the lines of the layer (it is made once, by the program, from
// an --input batch).  SURVEYLINE_BENCH_BASELINE names the folder of another build's
// surveyline (an older one, say) to measure beside this one on the same layer.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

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

// Spawns the program (looked up on PATH when it has no '/'), waits, and returns its peak
// resident memory in KiB; -1 when it could not run or failed.
long RunOnce(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

struct Workspace {
  std::filesystem::path folder;  // the program and its NewData
  std::filesystem::path data;    // the data folder holding the user's large layer
  std::filesystem::path layer;   // data/a/kobrant (no extension)
};

// The program copied into a private folder; the layer made once by a batch of a zone VII
// traverse (legs of about 8 m).
const Workspace& Work() {
  static const Workspace work = [] {
    Workspace w;
    w.folder = std::filesystem::temp_directory_path() / "surveyline-bench-append";
    std::filesystem::remove_all(w.folder);
    std::filesystem::create_directories(w.folder);
    std::filesystem::copy(SL_BIN_DIR "/surveyline", w.folder / "surveyline");
    std::filesystem::copy(SL_BIN_DIR "/NewData", w.folder / "NewData",
                          std::filesystem::copy_options::recursive);
    w.data = w.folder / "data";
    w.layer = w.data / "a" / "kobrant";
    const std::filesystem::path text = w.folder / "lines.txt";
    std::FILE* file = std::fopen(text.c_str(), "w");
    if (file == nullptr) std::abort();
    for (long k = 0; k < LineCount(); ++k) {
      const double x1 = -66636.019 + 0.01 * static_cast<double>(k),
                   y1 = -37586.362 + 0.02 * static_cast<double>(k);
      std::fprintf(file, "a T%ld %.3f %.3f T%ld %.3f %.3f\n", k, x1, y1, k + 1, x1 + 3.5, y1 + 7.25);
    }
    std::fclose(file);
    if (RunOnce((w.folder / "surveyline").string(),
                {"--data-dir", w.data.string(), "--input", text.string()}) < 0) {
      std::abort();
    }
    std::filesystem::remove(text);
    return w;
  }();
  return work;
}

std::uintmax_t LayerBytes(const std::filesystem::path& layer) {
  std::uintmax_t bytes = 0;
  for (const char* ext : {".shp", ".shx", ".dbf"}) bytes += std::filesystem::file_size(layer.string() + ext);
  return bytes;
}

void AppendWith(benchmark::State& state, const std::string& program) {
  const Workspace& w = Work();
  long peak_kib = 0;
  for (auto _ : state) {
    const long peak = RunOnce(program, {"--data-dir", w.data.string(), "--append", "a", "4B241", "-66636.019",
                                        "-37586.362", "4B242", "-66645.173", "-37534.481"});
    if (peak < 0) {
      state.SkipWithError("surveyline failed");
      return;
    }
    peak_kib = std::max(peak_kib, peak);
  }
  state.counters["layer_MiB"] = static_cast<double>(LayerBytes(w.layer)) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

void BM_AppendOne(benchmark::State& state) { AppendWith(state, (Work().folder / "surveyline").string()); }
BENCHMARK(BM_AppendOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same program of another build, on the same layer.
void BM_AppendOneBaseline(benchmark::State& state) {
  const char* folder = std::getenv("SURVEYLINE_BENCH_BASELINE");
  if (folder == nullptr) {
    state.SkipWithError("SURVEYLINE_BENCH_BASELINE is not set");
    return;
  }
  AppendWith(state, std::string(folder) + "/surveyline");
}
BENCHMARK(BM_AppendOneBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The yardstick: the three files copied once and the copies synced, each a process.
void BM_CopyAndSyncYardstick(benchmark::State& state) {
  const Workspace& w = Work();
  const std::filesystem::path copies = w.folder / "copies";
  std::vector<std::string> sources, targets;
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    sources.push_back(w.layer.string() + ext);
    targets.push_back((copies / ("kobrant" + std::string(ext))).string());
  }
  std::vector<std::string> cp_args = sources;
  cp_args.push_back(copies.string());
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(copies);
    std::filesystem::create_directories(copies);
    state.ResumeTiming();
    if (RunOnce("cp", cp_args) < 0 || RunOnce("sync", targets) < 0) {
      state.SkipWithError("cp or sync failed");
      return;
    }
  }
  state.counters["layer_MiB"] = static_cast<double>(LayerBytes(w.layer)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CopyAndSyncYardstick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
