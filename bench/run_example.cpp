// Whole-process cost of recording the example line (durable: synced before it reports
// success), in the same run as two yardsticks: starting a program that does nothing
// (/bin/true), and the floor of a durable run (a program that writes, syncs and renames
// three small files and syncs their folder).  Reports peak memory too.
//
//   build/bench/bench_run_example --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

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

// A private copy of the program folder, so the benchmark never writes into the build.
const std::string& ProgramFolder() {
  static const std::string folder = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "surveyline-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy(SL_BIN_DIR "/surveyline", dir / "surveyline");
    std::filesystem::copy(SL_BIN_DIR "/NewData", dir / "NewData", std::filesystem::copy_options::recursive);
    return dir.string();
  }();
  return folder;
}

void BM_ExampleRun(benchmark::State& state) {
  const std::string program = ProgramFolder() + "/surveyline";
  const std::vector<std::string> args = {"a", "4B241", "-66636.019", "-37586.362", "4B242", "-66645.173", "-37534.481"};
  long peak_kib = 0;
  for (auto _ : state) peak_kib = std::max(peak_kib, RunOnce(program, args));
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_ExampleRun)->Unit(benchmark::kMillisecond)->UseRealTime();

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

}  // namespace

BENCHMARK_MAIN();
