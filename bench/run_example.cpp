// Whole-process cost of recording the example line (durable: synced before it reports
// success), in the same run as two yardsticks: starting a program that does nothing
// (/bin/true), the floor of a durable run (bench/floor/durable_floor, static C: writes,
// syncs and renames three small files and syncs their folder) and the floor of a commit of
// the recovery design (bench/floor/commit_floor, static C); with SURVEYLINE_BENCH_BASELINE
// naming an older build's program folder, that build too.  Reports peak memory too.
// Without syncs: the same runs with their folders on tmpfs (/dev/shm), where fsync returns
// at once (a statically linked program cannot take a preloaded library that stubs fsync).
//
//   build/bench/bench_run_example --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
//     --benchmark_enable_random_interleaving=true   (the runs of each kind interleaved)

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A tmpfs, where a sync has nothing to wait for: a run there costs what it costs besides the
// disk.  Empty when there is none.
const std::string& NoSyncRoot() {
  static const std::string root = [] {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? std::string("/dev/shm") : std::string();
  }();
  return root;
}

// Spawns the program with its arguments, waits, and returns its peak resident memory in KiB.
long RunOnce(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return usage.ru_maxrss;
}

const std::vector<std::string> kExampleArgs = {"a",     "4B241",      "-66636.019", "-37586.362",
                                               "4B242", "-66645.173", "-37534.481"};

// A private copy of a program folder (the program and its NewData) below root, so the
// benchmark never writes into the build.
std::string CopyProgramFolder(const std::string& from, const std::string& name,
                              const std::filesystem::path& root = std::filesystem::temp_directory_path()) {
  const std::filesystem::path dir = root / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy(from + "/surveyline", dir / "surveyline");
  std::filesystem::copy(from + "/NewData", dir / "NewData", std::filesystem::copy_options::recursive);
  return dir.string();
}

const std::string& ProgramFolder() {
  static const std::string folder = CopyProgramFolder(SL_BIN_DIR, "surveyline-bench");
  return folder;
}

void BM_ExampleRun(benchmark::State& state) {
  const std::string program = ProgramFolder() + "/surveyline";
  long peak_kib = 0;
  for (auto _ : state) peak_kib = std::max(peak_kib, RunOnce(program, kExampleArgs));
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_ExampleRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same run on tmpfs: what the run costs besides waiting for the disk.
void BM_ExampleRunWithoutSyncs(benchmark::State& state) {
  if (NoSyncRoot().empty()) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  static const std::string folder = CopyProgramFolder(SL_BIN_DIR, "surveyline-bench", NoSyncRoot());
  for (auto _ : state) RunOnce(folder + "/surveyline", kExampleArgs);
}
BENCHMARK(BM_ExampleRunWithoutSyncs)->Unit(benchmark::kMillisecond)->UseRealTime();

// An older build's program folder named by SURVEYLINE_BENCH_BASELINE (for example one built
// from an earlier commit), copied once; empty when none is named.
const std::string& BaselineFolder() {
  static const std::string folder = [] {
    const char* baseline = std::getenv("SURVEYLINE_BENCH_BASELINE");
    return baseline == nullptr ? std::string() : CopyProgramFolder(baseline, "surveyline-bench-baseline");
  }();
  return folder;
}

// That build run the same way, durable: before against after in one run.
void BM_BaselineRun(benchmark::State& state) {
  if (BaselineFolder().empty()) {
    state.SkipWithError("SURVEYLINE_BENCH_BASELINE not set");
    return;
  }
  const std::string program = BaselineFolder() + "/surveyline";
  for (auto _ : state) RunOnce(program, kExampleArgs);
}
BENCHMARK(BM_BaselineRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// And on tmpfs.
void BM_BaselineRunWithoutSyncs(benchmark::State& state) {
  const char* baseline = std::getenv("SURVEYLINE_BENCH_BASELINE");
  if (baseline == nullptr || NoSyncRoot().empty()) {
    state.SkipWithError("SURVEYLINE_BENCH_BASELINE not set or no /dev/shm");
    return;
  }
  static const std::string folder = CopyProgramFolder(baseline, "surveyline-bench-baseline", NoSyncRoot());
  for (auto _ : state) RunOnce(folder + "/surveyline", kExampleArgs);
}
BENCHMARK(BM_BaselineRunWithoutSyncs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DoNothingFloor(benchmark::State& state) {
  long peak_kib = 0;
  for (auto _ : state) peak_kib = std::max(peak_kib, RunOnce("/bin/true", {}));
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_DoNothingFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DurableFloor(benchmark::State& state) {
  const std::string folder = ProgramFolder() + "/floor";
  std::filesystem::create_directories(folder);
  long peak_kib = 0;
  for (auto _ : state) peak_kib = std::max(peak_kib, RunOnce(SL_DURABLE_FLOOR, {folder}));
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_DurableFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor on tmpfs, the yardstick of the runs without syncs.
void BM_DurableFloorWithoutSyncs(benchmark::State& state) {
  if (NoSyncRoot().empty()) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  const std::string folder = NoSyncRoot() + "/surveyline-bench-floor";
  std::filesystem::create_directories(folder);
  for (auto _ : state) RunOnce(SL_DURABLE_FLOOR, {folder});
}
BENCHMARK(BM_DurableFloorWithoutSyncs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The commit of the recovery design alone (bench/floor/commit_floor.c): backups, working
// copies, staged renames and the three folder syncs over a layer already there.
void BM_CommitFloor(benchmark::State& state) {
  const std::string folder = ProgramFolder() + "/commit-floor";
  std::filesystem::create_directories(folder);
  long peak_kib = 0;
  for (auto _ : state) peak_kib = std::max(peak_kib, RunOnce(SL_COMMIT_FLOOR, {folder}));
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_CommitFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
